// The Help menu's dialogs (the hot-key card, the about picture and the disclaimers) and its
// web pages.
#include "VAboutDialog.h"
#include "VHotkeyDialog.h"
#include "VMainWindow.h"

#include <QDesktopServices>
#include <QUrl>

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

QUrl VMainWindow::webPageUrl(WebPage page)
{
    // The product's own pages, kept here in one place.
    switch (page) {
    case WebPage::OnlineManual:
        return QUrl(QStringLiteral("https://www.vistrel.com/manual/"));
    case WebPage::Tutorials:
        return QUrl(QStringLiteral("https://www.vistrel.com/learn/tutorials/"));
    case WebPage::Webinars:
        return QUrl(QStringLiteral("https://www.vistrel.com/learn/webinars/"));
    case WebPage::Quicktips:
        return QUrl(QStringLiteral("https://www.vistrel.com/learn/quicktips/"));
    case WebPage::Quickstart:
        return QUrl(QStringLiteral("https://www.vistrel.com/learn/quickstart/"));
    }
    return QUrl();
}

void VMainWindow::online_manual()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::OnlineManual));
}

void VMainWindow::tutorials()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::Tutorials));
}

void VMainWindow::webinars()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::Webinars));
}

void VMainWindow::quicktips()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::Quicktips));
}

void VMainWindow::quickstart()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::Quickstart));
}
