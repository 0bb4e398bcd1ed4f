// The library window's wiring: the library context makes the dock through this maker, and
// the material library's dialogs are the library window's widgets.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VImageCompareDialog.h"
#include "VLibraryContext.h"
#include "VLibraryUi.h"
#include "VLibraryWidgetsUi.h"
#include "VLibraryWindow.h"
#include "VMainWindow.h"
#include "VRealtimeContext.h"

void VMainWindow::installLibraryWindow()
{
    static VLibraryWidgetsUi dialogs(config());
    // Name conflicts of imported files are shown with both pictures side by side.
    VContext* owner = context;
    dialogs.setConflictAsker([owner](const QString& existing, const QString& incoming, QWidget* parent) {
        VImageCompareDialog compare(existing, incoming, owner, parent,
                                    VImageCompareDialog::Overwrite | VImageCompareDialog::Skip |
                                        VImageCompareDialog::Rename);
        compare.exec();
        return VFileCopyProgress::Answer{compare.action(), compare.forAll()};
    });
    VLibraryUi::install(&dialogs);
    VLibraryContext* library = context->library();
    VConfigurationContext* configuration = config();
    VRealtimeContext* realtime = context->realtime();
    library->setLibraryWindowFactory([library, configuration, realtime](QWidget* parent) -> QObject* {
        auto* window = new VLibraryWindow(parent, library, configuration);
        // Scene materials sent to the library land on the Materials page.
        if (realtime)
            QObject::connect(realtime, &VRealtimeContext::addMaterial, window, &VLibraryWindow::addMaterial);
        return window;
    });
}
