// The library window's wiring: the maker and dialogs the library context uses, the dock's
// place, its entries and keys, and the toolbar's buttons.
#include "VLibraryWiring.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFeatureWirings.h"
#include "VGrabCADUploadDialog.h"
#include "VImageCompareDialog.h"
#include "VLibraryContext.h"
#include "VLibraryPage.h"
#include "VLibraryUi.h"
#include "VLibraryWidgetsUi.h"
#include "VLibraryWindow.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VPluginEvent.h"
#include "VPluginInterface.h"
#include "VRealtimeContext.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>

// Ties the library context, the library dock and the main window together. createWindows hands the
// context a window factory, asks it for the window and keeps the result in dock; the entries,
// connections, placement and quit steps use dock unchecked, so createWindows has to run before
// them. Menu entries, the M key and toolbar buttons end either in toggling the dock, according to
// whether it is really in view, or in the context's page switch. The destructor stops the
// background updates before the window goes.
VISTREL_WIRING(VLibraryWiring, 50);

// Background work stops before the window is deleted. The dock is checked because it stays null
// when createWindows never ran.
VLibraryWiring::~VLibraryWiring()
{
    if (dock)
        dock->stopUpdateThreads();
    context->library()->stopMaterialUpdate();
    context->library()->deleteLibraryWindow();
    // If the context made the window, dock may already point to a deleted object here, so only the
    // ownsDock flag decides and the pointer is not read.
    if (ownsDock)
        delete dock;
}

void VLibraryWiring::installLibraryWindow()
{
    // Static, because VLibraryUi keeps being handed this address: the object lives until the
    // program ends, and it is built once, with the configuration of the first call.
    static VLibraryWidgetsUi dialogs(context->configuration());
    // Name conflicts of imported files are shown with both pictures side by side.
    VContext* owner = context;
    // The asker captures the context pointer and not this, since the static dialogs object
    // outlives the wiring.
    dialogs.setConflictAsker([owner](const QString& existing, const QString& incoming, QWidget* parent) {
        VImageCompareDialog compare(existing, incoming, owner, parent,
                                    VImageCompareDialog::Overwrite | VImageCompareDialog::Skip |
                                        VImageCompareDialog::Rename);
        // exec blocks until the user has chosen, so the action and the for-all mark are read from
        // a finished dialog that still exists.
        compare.exec();
        return VFileCopyProgress::Answer{compare.action(), compare.forAll()};
    });
    VLibraryUi::install(&dialogs);
    VLibraryContext* library = context->library();
    VConfigurationContext* configuration = context->configuration();
    VRealtimeContext* realtime = context->realtime();
    // The factory only stores itself in the context here; it runs when createLibraryWindow is
    // called. It returns a plain QObject, which createWindows casts back.
    library->setLibraryWindowFactory([library, configuration, realtime](QWidget* parent) -> QObject* {
        auto* window = new VLibraryWindow(parent, library, configuration);
        // Scene materials sent to the library land on the Materials page.
        if (realtime)
            QObject::connect(realtime, &VRealtimeContext::addMaterial, window, &VLibraryWindow::addMaterial);
        return window;
    });
}

void VLibraryWiring::createWindows()
{
    context->library()->startMaterialUpdate();
    // The library context makes the library window; without a library the wiring makes the
    // empty dock itself.
    installLibraryWindow();
    context->library()->createLibraryWindow(&window);
    // The cast gives null both when the context made no window and when it made an object of
    // another type; either way the wiring makes a dock and owns it.
    dock = qobject_cast<VLibraryWindow*>(context->library()->libraryWindow());
    if (!dock) {
        dock = new VLibraryWindow(&window);
        ownsDock = true;
    }
    // Qt finds a dock's saved place by its object name, and the preferences wiring looks the
    // window up by this same name, so a change here must be made there too.
    dock->setObjectName(QStringLiteral("VLibraryWindow"));
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    connect(dock, &VLibraryWindow::forceDocking, &window, &VMainWindow::forceDocking);
}

void VLibraryWiring::addEntries(VMenuRegistry& menus)
{
    menus.addDock(dock, Qt::LeftDockWidgetArea, Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    QMenu* library = menus.addSubmenu(VMenuIds::WindowWindows, tr("Library"));
    // Library pages: 0 the library window itself, 2 colours, 3 environments, 4 backplates, 5 textures.
    const QList<QPair<QString, int>> pages = {{tr("Library..."), 0},
                                              {tr("Colors..."), 2},
                                              {tr("Environments..."), 3},
                                              {tr("Backplates..."), 4},
                                              {tr("Textures..."), 5}};
    QAction* materials = nullptr;
    for (const auto& [text, page] : pages) {
        library->addAction(text)->setData(page);
        // The materials entry has a slot of its own and no page number.
        if (page == 0) {
            // Made inside the first round of the loop, so that it stands second in the submenu,
            // right after "Library...".
            materials = library->addAction(tr("Materials..."));
            materials->setShortcut(QKeySequence(Qt::Key_M));
            connect(materials, &QAction::triggered, this, &VLibraryWiring::toggleMaterials);
        }
    }
    // The menu's signal also fires for the materials entry, which carries no data;
    // showLibraryPageAction passes over it, so only toggleMaterials acts.
    connect(library, &QMenu::triggered, this, &VLibraryWiring::showLibraryPageAction);
    connect(menus.addShortcut(QKeySequence(Qt::Key_M), materials), &QShortcut::activated, this,
            &VLibraryWiring::toggleMaterials);
}

void VLibraryWiring::connectFeatures()
{
    VMainToolBar* toolbar = window.mainToolBar();
    connect(toolbar, &VMainToolBar::toggleLibrary, this, &VLibraryWiring::toggleLibrary);
    connect(toolbar, &VMainToolBar::showLibraryPage, this, &VLibraryWiring::showLibraryPage);
    connect(dock, &VLibraryWindow::opened, toolbar, &VMainToolBar::libraryOpened);
    connect(dock, &VLibraryWindow::closed, toolbar, &VMainToolBar::libraryClosed);
    dock->updateColorTabEnabled(true);
}

void VLibraryWiring::placeDocks()
{
    // Without a restored place the dock starts visible on the left; a restored floating dock reads
    // back its own geometry.
    if (!window.restoreDockWidget(dock)) {
        window.addDockWidget(Qt::LeftDockWidgetArea, dock);
        dock->show();
    } else if (dock->isFloating()) {
        dock->loadGeometry();
    }
}

void VLibraryWiring::quit()
{
    dock->stopUpdateThreads();
}

void VLibraryWiring::toggleLibrary()
{
    // A dock tabbed behind another is not hidden, yet the user can't see it, so the first call
    // raises it and only the next one hides it.
    if (dock->isHidden() || !window.isDockOnTop(dock)) {
        context->library()->showLibraryPage(0);
        dock->show();
        dock->raise();
    } else {
        dock->hide();
    }
}

void VLibraryWiring::showLibraryPage(int page)
{
    if (page == 0)
        toggleLibrary();
    else
        context->library()->showLibraryPage(page);
}

void VLibraryWiring::showLibraryPageAction(QAction* action)
{
    // Entries without a page (those with slots of their own) are not this handler's.
    bool isPage = false;
    // For an entry without data toInt gives 0 and sets isPage to false. The flag matters because 0
    // is also the real number of "Library...", which toggles the window.
    const int page = action->data().toInt(&isPage);
    if (action->data().isValid() && isPage)
        showLibraryPage(page);
}

void VLibraryWiring::toggleMaterials()
{
    context->library()->toggleLibraryWindow(dock->isVisible() && window.isDockOnTop(dock));
}

void VLibraryWiring::uploadRenderingsToGrabCAD()
{
    VGrabCADUploadDialog dialog(&window);
    dialog.exec();
}

void VLibraryWiring::sendPluginSelectedItems(VPluginInterface* plugin)
{
    // A current page of another type fails the cast, and the plug-in then gets an event with an
    // empty list, so it is answered in both cases.
    if (auto* page = qobject_cast<VLibraryPage*>(dock->page(dock->currentPageKey()))) {
        page->sendPluginSelectedItems(plugin);
        return;
    }
    QStringList none;
    // The event and the list are valid only during the call.
    VPluginEvent event(VPluginEvent::SelectedFiles, &none);
    plugin->handleEvent(&event);
}
