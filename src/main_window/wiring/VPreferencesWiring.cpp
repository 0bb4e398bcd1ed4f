// The preferences' wiring: Edit > Preferences... runs the preferences dialog over the window
// and carries out what follows a save (the view's background shade, a restart, the library's
// redraw).
#include "VCentralWidget.h"
#include "VFeatureWirings.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VPreferencesLauncher.h"

#include <QAction>
#include <QDockWidget>

namespace
{

class VPreferencesWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;

    void addEntries(VMenuRegistry& menus) override
    {
        QAction* entry =
            menus.addAction(VMenuIds::EditPreferences, tr("Preferences") + QStringLiteral("..."));
        entry->setShortcut(QKeySequence::Preferences);
        entry->setMenuRole(QAction::PreferencesRole);
        connect(entry, &QAction::triggered, this, &VPreferencesWiring::preferenceDialog);
    }

    void preferenceDialog()
    {
        VPreferencesFollowUps followUps;
        VMainWindow* owner = &window;
        followUps.shadeBackground = [owner](int level) { set_background_shade(owner->centralView(), level); };
        // A restart asks about a modified scene but never the quit question.
        followUps.confirmQuit = [owner] { return owner->confirmQuit(false); };
        followUps.libraryWindow = [owner]() -> QWidget* {
            return owner->findChild<QDockWidget*>(QStringLiteral("VLibraryWindow"));
        };
        VPreferencesLauncher::run(context, &window, followUps);
    }
};

} // namespace

VISTREL_WIRING(VPreferencesWiring, 25);
