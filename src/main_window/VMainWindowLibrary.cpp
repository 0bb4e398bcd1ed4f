// The library window's wiring: the library context makes the dock through this maker, and
// the material library's dialogs are the library window's widgets.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VLibraryContext.h"
#include "VLibraryUi.h"
#include "VLibraryWidgetsUi.h"
#include "VLibraryWindow.h"
#include "VMainWindow.h"

void VMainWindow::installLibraryWindow()
{
    static VLibraryWidgetsUi dialogs(config());
    VLibraryUi::install(&dialogs);
    VLibraryContext* library = context->library();
    library->setLibraryWindowFactory([library](QWidget* parent) -> QObject* {
        return new VLibraryWindow(parent, library->materialLibrary());
    });
}
