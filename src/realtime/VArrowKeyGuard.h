// Keeps the arrow keys with the widgets that move by them. The realtime view's brightness
// and gamma shortcuts on the arrow keys are application-wide; while a tree, list, table,
// text edit, spin box, combo box, slider, tab bar or a radio button (a button of an exclusive
// group) has the focus, this filter claims those keys for it (the shortcut override), so the shortcut does
// not fire and the widget gets the key.
#pragma once
#include <QObject>

class QWidget;

class VArrowKeyGuard : public QObject
{
    Q_OBJECT

  public:
    explicit VArrowKeyGuard(QObject* parent = nullptr);

    // Whether the widget moves or selects with the arrow keys itself.
    static bool usesArrowKeys(const QWidget* widget);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
