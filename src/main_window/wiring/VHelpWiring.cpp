// The Help menu: its entries, its dialogs (the hot-key card, the about picture and the
// disclaimers), the log window and the web pages.
#include "VHelpWiring.h"

#include "VAboutDialog.h"
#include "VContext.h"
#include "VFeatureWirings.h"
#include "VHotkeyDialog.h"
#include "VLogContext.h"
#include "VLogWindow.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QShortcut>
#include <QUrl>

// Fills the Help menu and answers its entries. Most entries go through one helper in addEntries
// that ties a menu action to a method here; the methods then open a dialog, signal the log window
// or hand a URL to the desktop. Web addresses come from webPageUrl alone, so a moved page is
// changed in one place. The hot-key card is the one dialog kept between calls; the about dialog is
// made anew each time.
VISTREL_WIRING(VHelpWiring, 110);

void VHelpWiring::createWindows()
{
    // Runs at each start, when the windows are made; the menu entry goes to
    // check_for_updates_explicit instead.
    check_for_updates();
}

void VHelpWiring::addEntries(VMenuRegistry& menus)
{
    using namespace VMenuIds;
    // Returns the action so that a caller can go on to set a shortcut or a menu role on it.
    auto add = [this, &menus](const char* group, const QString& text, void (VHelpWiring::*slot)()) {
        QAction* entry = menus.addAction(group, text);
        connect(entry, &QAction::triggered, this, slot);
        return entry;
    };
    add(HelpManuals, tr("Manual") + QStringLiteral("..."), &VHelpWiring::manual);
    add(HelpManuals, tr("Online Manual") + QStringLiteral("..."), &VHelpWiring::online_manual);
    // A bare K without a modifier; the same key shows and hides the card.
    add(HelpManuals, tr("Hot Keys Overview..."), &VHelpWiring::hotkeys)->setShortcut(QKeySequence(Qt::Key_K));
    QMenu* learning = menus.addSubmenu(HelpLearning, tr("Learning"));
    // These belong to a submenu, not to a registry group, so they are added and connected directly
    // on the QMenu.
    learning->addAction(tr("Tutorials") + QStringLiteral("..."), this, &VHelpWiring::tutorials);
    learning->addAction(tr("Webinars") + QStringLiteral("..."), this, &VHelpWiring::webinars);
    learning->addAction(tr("Quicktips") + QStringLiteral("..."), this, &VHelpWiring::quicktips);
    add(HelpLegal, tr("Disclaimers") + QStringLiteral("..."), &VHelpWiring::disclaimerDialog);
    // On macOS this role moves the entry into the application menu; elsewhere it stays under Help.
    add(HelpUpdates, tr("Check for Updates..."), &VHelpWiring::check_for_updates_explicit)
        ->setMenuRole(QAction::ApplicationSpecificRole);
    add(HelpAbout, tr("Log..."), &VHelpWiring::showLog);
    add(HelpAbout, tr("About") + QStringLiteral("..."), &VHelpWiring::aboutDialog);
}

// The name contains the major version, so the PDF shipped beside the program must be renamed with
// it: version 5 would look for "Vistrel 5 - Manual.pdf".
QString VHelpWiring::manualPath()
{
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("Vistrel %1 - Manual.pdf").arg(VContext::kMajorVersion));
}

void VHelpWiring::manual()
{
    // A local path becomes a URL only through fromLocalFile (spaces and the leading slash).
    QDesktopServices::openUrl(QUrl::fromLocalFile(manualPath()));
}

void VHelpWiring::showLog()
{
    VLogContext* log = context->log();
    if (!log)
        return;
    // Looked up by type at each call, so no pointer can go stale. A window that is missing or
    // hidden leads to the show request.
    auto* logWindow = window.findChild<VLogWindow*>();
    if (logWindow && logWindow->isVisible())
        emit log->hideWindow();
    else
        emit log->showWindow();
}

void VHelpWiring::hotkeys()
{
    // The first call only makes the card and returns; toggling begins with the second.
    if (!hotkeyCard) {
        // The card hangs from a plain child of the window, so it is a tool window of its own
        // and lives as long as the window.
        auto* holder = new QWidget(&window);
        hotkeyCard = new VHotkeyDialog(holder);
        return;
    }
    if (hotkeyCard->isHidden()) {
        hotkeyCard->show();
        // A shown card may still lie behind other windows.
        hotkeyCard->raise();
    } else {
        hotkeyCard->hide();
    }
}

void VHelpWiring::aboutDialog()
{
    // Lives on the stack: exec returns when the dialog is closed, and it is destroyed right after.
    VAboutDialog dialog(&window, context);
    dialog.exec();
}

void VHelpWiring::disclaimerDialog()
{
    VAboutDialog::runDisclaimerDialog(&window);
}

// The switch has no default, so a compiler that checks enum switches can point out a page added
// without an address.
QUrl VHelpWiring::webPageUrl(WebPage page)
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
    // Reached only with a value outside the enumerators; the result is an empty, invalid URL.
    return QUrl();
}

void VHelpWiring::online_manual()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::OnlineManual));
}

void VHelpWiring::tutorials()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::Tutorials));
}

void VHelpWiring::webinars()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::Webinars));
}

void VHelpWiring::quicktips()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::Quicktips));
}

void VHelpWiring::quickstart()
{
    QDesktopServices::openUrl(webPageUrl(WebPage::Quickstart));
}
