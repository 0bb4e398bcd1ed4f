// The Help menu's wiring: the manuals and the maker's web pages (opened by the desktop), the
// hot-key card (made once, shown and hidden by K), the disclaimers and about dialogs, the log
// window and the update check (automatic at start at most about once every six days, and on
// request).
#pragma once
#include "VFeatureWiring.h"

class QUrl;
class VHotkeyDialog;

class VHelpWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;

    void createWindows() override;
    void addEntries(VMenuRegistry& menus) override;

    // The local manual beside the program.
    static QString manualPath();
    enum class WebPage { OnlineManual, Tutorials, Webinars, Quicktips, Quickstart };
    static QUrl webPageUrl(WebPage page);

    // Null until K is first pressed.
    VHotkeyDialog* hotkeyDialog() const { return hotkeyCard; }

    void manual();
    void online_manual();
    void tutorials();
    void webinars();
    void quicktips();
    // The training page; no menu entry reaches it.
    void quickstart();
    void hotkeys();
    void aboutDialog();
    void disclaimerDialog();
    void showLog();
    void check_for_updates();
    void check_for_updates_explicit();
    void checkForUpdates(bool force, bool automatic);

  private:
    VHotkeyDialog* hotkeyCard = nullptr;
};
