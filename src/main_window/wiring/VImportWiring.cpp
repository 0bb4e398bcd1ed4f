// The import's wiring: File > Import... (Ctrl+I), the main toolbar's import button and the
// welcome page's import link choose a model file and import it (VMainWindow::importFile).
#include "VCentralWidget.h"
#include "VFeatureWirings.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"

#include <QAction>

namespace
{

class VImportWiring : public VFeatureWiring
{
    Q_DECLARE_TR_FUNCTIONS(VMainWindow)

  public:
    using VFeatureWiring::VFeatureWiring;

    void addEntries(VMenuRegistry& menus) override
    {
        QAction* entry = menus.addAction(VMenuIds::FileNew, tr("&Import..."));
        entry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
        connect(entry, &QAction::triggered, &window, qOverload<>(&VMainWindow::importFile));
    }

    void connectFeatures() override
    {
        connect(window.mainToolBar(), &VMainToolBar::import, &window, qOverload<>(&VMainWindow::importFile));
        connect(window.centralView(), &VCentralWidget::importClicked, &window,
                qOverload<>(&VMainWindow::importFile));
    }
};

} // namespace

VISTREL_WIRING(VImportWiring, 15);
