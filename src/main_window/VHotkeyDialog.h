// A read-only card of the program's keyboard and mouse shortcuts in eight groups, placed as a
// tool window at the right edge of the screen. Its contents are fixed text; they do not read
// the actual key bindings.
#pragma once
#include <QDialog>

class QGridLayout;
class QLabel;
class QScrollArea;

class VHotkeyDialog : public QDialog
{
    Q_OBJECT

  public:
    // Builds the card and shows it.
    explicit VHotkeyDialog(QWidget* parent);

    QScrollArea* scrollArea() const { return scroll; }
    // The grid of one group, in display order (0 Camera … 7 Animation).
    QGridLayout* groupGrid(int group) const { return grids.value(group); }
    static QString groupLabel(const QString& text);
    static QString entryLabel(const QString& text);

  private:
    void buildContents();
    void addGroup(const QString& heading, const QList<QPair<QString, QString>>& entries);

    QString controlPrefix;
    QString shiftPrefix;
    QRect available;
    QScrollArea* scroll = nullptr;
    QWidget* contents = nullptr;
    QList<QGridLayout*> grids;
};
