// The cloud-sharing dock's wiring: the cloud plug-in makes the dock, the wiring places it when
// it is first shown and asks for a login first when nobody is logged in.
#include "VCloudWiring.h"

#include "VCloudEvents.h"
#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VContext.h"
#include "VFeatureWirings.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VPromptService.h"

#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QEventLoop>

#include <memory>

VISTREL_WIRING(VCloudWiring, 90);

namespace
{

// The dock's own signals are the plug-in's; a dock without one is not connected to it.
void connectIfDeclared(QObject* sender, const char* signal, const QObject* receiver, const char* slot)
{
    if (sender->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0)
        QObject::connect(sender, signal, receiver, slot);
}

} // namespace

VCloudWiring::~VCloudWiring()
{
    delete dock.data();
}

void VCloudWiring::createWindows()
{
    VCloudPlugin* plugin = context->cloudPlugin();
    dock = plugin ? plugin->dockWidget(&window) : nullptr;
    if (!dock)
        return;
    if (dock->objectName().isEmpty())
        dock->setObjectName(QStringLiteral("VLoftBayDock"));
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    // Not placed yet: it stays away until it is first shown.
    dock->hide();
    connectIfDeclared(dock, SIGNAL(forceDocking()), &window, SLOT(forceDocking()));
}

void VCloudWiring::addEntries(VMenuRegistry& menus)
{
    menus.addDock(dock, Qt::BottomDockWidgetArea, Qt::AllDockWidgetAreas);
    QAction* entry = menus.addAction(VMenuIds::WindowCloud, tr("Vistrel Cloud..."));
    connect(entry, &QAction::triggered, this, &VCloudWiring::toggleLoftBay);
}

void VCloudWiring::connectFeatures()
{
    VMainToolBar* toolbar = window.mainToolBar();
    connect(toolbar, &VMainToolBar::toggleLoftBay, this, &VCloudWiring::toggleLoftBay);
    if (dock) {
        connectIfDeclared(dock, SIGNAL(opened()), toolbar, SLOT(loftBayOpened()));
        connectIfDeclared(dock, SIGNAL(closed()), toolbar, SLOT(loftBayClosed()));
    }
    // The plug-in asks for its window from its own thread: the request reaches the window's
    // showLoftBay through the event loop.
    VCloudPlugin* plugin = context->cloudPlugin();
    if (TvkLoftBay::ObjectManager* manager = plugin ? plugin->objectManager() : nullptr)
        manager->setShowWindowCallback(postShowCloudWindow, static_cast<QObject*>(&window));
}

void VCloudWiring::toggleLoftBay()
{
    if (dock && dock->isVisible())
        dock->hide();
    else
        showLoftBay();
    // The tool button checks itself when clicked: it shows the dock's state, also when no dock
    // opened (a plug-in without one, a refused login).
    VMainToolBar* toolbar = window.mainToolBar();
    if (dock && dock->isVisible())
        toolbar->loftBayOpened();
    else
        toolbar->loftBayClosed();
}

void VCloudWiring::showLoftBay()
{
    VCloudPlugin* plugin = context->cloudPlugin();
    if (!dock || !plugin)
        return;
    if (!dock->isVisible()) {
        TvkLoftBay::ObjectManager* manager = plugin->objectManager();
        if (manager && !manager->isLoggedIn()) {
            std::unique_ptr<QDialog> login(plugin->loginDialog());
            int result = QDialog::Rejected;
            if (login) {
                QEventLoop loop;
                bool finished = false;
                connect(login.get(), &QDialog::finished, &loop, [&](int answer) {
                    result = answer;
                    finished = true;
                    loop.quit();
                });
                login->show();
                if (!finished)
                    loop.exec();
            }
            if (result != QDialog::Accepted) {
                VPromptService::warning(tr("Login or register to access Vistrel Cloud."), &window,
                                        tr("Vistrel Cloud"));
                return;
            }
        }
        if (!placed) {
            if (!window.restoreDockWidget(dock))
                window.addDockWidget(Qt::TopDockWidgetArea, dock);
            placed = true;
        }
        dock->show();
    }
    dock->raise();
}
