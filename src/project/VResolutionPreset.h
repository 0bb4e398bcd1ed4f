// The realtime resolution presets: one program-wide table shared by the settings page's
// "Presets" menu and the main window's "Resolution Presets" menu. A chosen menu entry is
// matched back to its row by its text.
#pragma once
#include <QSize>
#include <QString>

class QMenu;

struct VResolutionPreset {
    // Menu text (UTF-8), also the key a chosen entry is looked up by; empty ends the table.
    const char* label;
    // Pixels, or the aspect numerator and denominator of an aspect-only row; -1 in a
    // separator row.
    int width;
    int height;
    // Only the ratio width : height counts; the current width stays.
    bool aspectOnly;

    static constexpr const char* kSeparatorLabel = "-------";

    QString text() const { return QString::fromUtf8(label); }
    bool isEnd() const { return !label || !*label; }
    bool isSeparator() const { return width == -1; }
    // The realtime size this row gives when the current realtime width is currentWidth.
    QSize sizeFor(int currentWidth) const;

    // The rows in menu order, ended by a row with an empty label.
    static const VResolutionPreset* table();
    // The first row (not a separator) whose label equals text exactly; null when none does.
    static const VResolutionPreset* find(const QString& text);
    // One entry per row, a separator for each separator row.
    static void fillMenu(QMenu* menu);
};
