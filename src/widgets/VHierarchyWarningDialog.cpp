/*
 * Asks the user to confirm before the scene hierarchy changes. confirm_hierarchy_change() looks at
 * the configuration's flag first, and only when a question is needed does it build the dialog and
 * call run(), which goes to the replaceable runner or to exec(). Just an accepted dialog lets the
 * change go on and writes the tick box back to the configuration.
 */
#include "VHierarchyWarningDialog.h"

#include "VConfigurationContext.h"
#include "VContext.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// The function-local static is built on first use, so setRunner() works however early it is
// called.
VHierarchyWarningDialog::Runner& runner()
{
    static VHierarchyWarningDialog::Runner current;
    return current;
}

} // namespace

VHierarchyWarningDialog::VHierarchyWarningDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      doNotShow(new QCheckBox(tr("Do not show this message again"))),
      buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal))
{
    setWindowTitle(tr("Change Scene Hierarchy"));
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Continue"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("You are about to make changes to the scene hierarchy.\nThis will break "
                                    "update geometry and live linking.\nDo you wish to continue?")));
    layout->addWidget(doNotShow);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void VHierarchyWarningDialog::setRunner(Runner run)
{
    runner() = std::move(run);
}

int VHierarchyWarningDialog::run()
{
    // An empty std::function tests false, so exec() serves until a runner is set.
    return runner() ? runner()(*this) : exec();
}

bool confirm_hierarchy_change(QWidget* parent)
{
    VConfigurationContext* configuration = VContext::instance()->configuration();
    // Without a configuration the question is still asked; the answer is then simply not kept.
    if (configuration && !configuration->warningChangeSceneHierarchy)
        return true;
    // Cancel returns before the box is read, so a tick made together with Cancel is dropped.
    VHierarchyWarningDialog dialog(parent);
    if (dialog.run() != QDialog::Accepted)
        return false;
    // In memory: the file takes it when the configuration is next saved.
    if (configuration)
        configuration->set(&VConfigurationContext::warningChangeSceneHierarchy,
                           !dialog.doNotShowBox()->isChecked());
    return true;
}
