// The realtime network dialog's wiring: Render > Realtime Network opens the dialog (made on
// first use) and asks for the render slaves; the session ends before another scene opens and
// when the program quits.
#include "VContext.h"
#include "VFeatureWirings.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VRealtimeNetworkDialog.h"
#include "VRenderContext.h"
#include "tvkRT_api.h"

#include <QAction>
#include <QPointer>

namespace
{

class VNetworkWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;
    ~VNetworkWiring() override { delete dialog.data(); }

    void addEntries(VMenuRegistry& menus) override
    {
        QAction* entry = menus.addAction(VMenuIds::RenderNetwork, tr("Realtime Network"));
        connect(entry, &QAction::triggered, this, &VNetworkWiring::realtimeNetworkRendering);
    }

    void connectFeatures() override
    {
        // A session belongs to the scene it was started on.
        connect(&window, &VMainWindow::closingScene, this, [this] {
            if (dialog) {
                dialog->stopSession();
                delete dialog.data();
            }
        });
    }

    void quit() override
    {
        if (dialog)
            dialog->stopSession();
    }

    void realtimeNetworkRendering()
    {
        if (!dialog) {
            dialog = new VRealtimeNetworkDialog(context, &window);
            VRenderContext* render = context->renderContext();
            connect(dialog, &VRealtimeNetworkDialog::networkRTSessionStarted, render,
                    &VRenderContext::onNetworkRTSessionStarted);
            connect(dialog, &VRealtimeNetworkDialog::networkRTSessionEnded, render,
                    &VRenderContext::onNetworkRTSessionEnded);
        }
        dialog->show();
        dialog->activateWindow();
        dialog->sendSlaveClusterRequest();
    }

  private:
    QPointer<VRealtimeNetworkDialog> dialog;
};

} // namespace

VISTREL_WIRING(VNetworkWiring, 45);
