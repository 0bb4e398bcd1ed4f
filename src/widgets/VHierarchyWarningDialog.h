// The warning before a drag changes the scene hierarchy: moved nodes lose update geometry and
// live linking. Its "Do not show this message again" box turns the warning off in the
// configuration held in memory.
#pragma once
#include <QDialog>

#include <functional>

class QCheckBox;
class QDialogButtonBox;

class VHierarchyWarningDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VHierarchyWarningDialog(QWidget* parent = nullptr);

    QCheckBox* doNotShowBox() const { return doNotShow; }
    QDialogButtonBox* buttonBox() const { return buttons; }

    // Runs a dialog modally and returns its result code; the default is QDialog::exec. Tests
    // answer in its place. An empty function restores the default.
    using Runner = std::function<int(VHierarchyWarningDialog& dialog)>;
    static void setRunner(Runner runner);
    int run();

  private:
    QCheckBox* doNotShow;
    QDialogButtonBox* buttons;
};

// Whether the hierarchy may change: true at once while the warning is off, else the user's
// answer (Continue); a ticked box with Continue turns the warning off.
bool confirm_hierarchy_change(QWidget* parent);
