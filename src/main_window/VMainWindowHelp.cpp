// The Help menu's dialogs: the hot-key card, the about picture and the disclaimers.
#include "VAboutDialog.h"
#include "VHotkeyDialog.h"
#include "VMainWindow.h"

void VMainWindow::hotkeys()
{
    if (!hotkeyCard) {
        // The card hangs from a plain child of the window, so it is a tool window of its own
        // and lives as long as the window.
        auto* holder = new QWidget(this);
        hotkeyCard = new VHotkeyDialog(holder);
        return;
    }
    if (hotkeyCard->isHidden()) {
        hotkeyCard->show();
        hotkeyCard->raise();
    } else {
        hotkeyCard->hide();
    }
}

void VMainWindow::aboutDialog()
{
    VAboutDialog dialog(this, context);
    dialog.exec();
}

void VMainWindow::disclaimerDialog()
{
    VAboutDialog::runDisclaimerDialog(this);
}
