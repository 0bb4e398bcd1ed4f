// The turntable wizard's wiring: Window > VistrelVR... (V) and the options toolbar's button
// show or hide the wizard, made on first use over the render dialog.
#include "VFeatureWirings.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VOptionsToolBar.h"
#include "VRenderDialog.h"
#include "VRenderWiring.h"
#include "VVRWizard.h"

#include <QAction>
#include <QPointer>
#include <QShortcut>

namespace
{

class VTurntableWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;

    void addEntries(VMenuRegistry& menus) override
    {
        QAction* entry = menus.addAction(VMenuIds::WindowWindows, tr("VistrelVR") + QStringLiteral("..."));
        entry->setShortcut(QKeySequence(Qt::Key_V));
        connect(entry, &QAction::triggered, this, &VTurntableWiring::vr);
        connect(menus.addShortcut(QKeySequence(Qt::Key_V), entry), &QShortcut::activated, this,
                &VTurntableWiring::vr);
    }

    void connectFeatures() override
    {
        connect(window.optionsToolBar(), &VOptionsToolBar::vr, this, &VTurntableWiring::vr);
    }

    void closeSceneWindows() override
    {
        if (wizard) {
            wizard->close();
            delete wizard.data();
        }
    }

    // Hides a visible wizard, else restarts and shows it.
    void vr()
    {
        if (!wizard)
            wizard = new VVRWizard(&window, window.features().find<VRenderWiring>()->renderDialog());
        if (wizard->isVisible()) {
            wizard->hide();
            return;
        }
        wizard->restart();
        wizard->show();
        wizard->activateWindow();
    }

  private:
    QPointer<VVRWizard> wizard;
};

} // namespace

VISTREL_WIRING(VTurntableWiring, 70);
