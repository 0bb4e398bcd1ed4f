// The cloud-sharing dock: the cloud plug-in makes it, the window places it when it is first
// shown and asks for a login first when nobody is logged in. Renderings go to GrabCAD through
// the plug-in that uploads them.
#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VContext.h"
#include "VGrabCADUploadDialog.h"
#include "VMainToolBar.h"
#include "VMainWindow.h"
#include "VPromptService.h"

#include <QDialog>
#include <QDockWidget>
#include <QEventLoop>

#include <memory>

namespace
{

// The dock's own signals are the plug-in's; a dock without one is not connected to it.
void connectIfDeclared(QObject* sender, const char* signal, const QObject* receiver, const char* slot)
{
    if (sender->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0)
        QObject::connect(sender, signal, receiver, slot);
}

} // namespace

QDockWidget* VMainWindow::cloudDockWindow() const
{
    return cloudDock;
}

void VMainWindow::createCloudDock()
{
    VCloudPlugin* plugin = context->cloudPlugin();
    cloudDock = plugin ? plugin->dockWidget(this) : nullptr;
    if (!cloudDock)
        return;
    if (cloudDock->objectName().isEmpty())
        cloudDock->setObjectName(QStringLiteral("VLoftBayDock"));
    cloudDock->setAllowedAreas(Qt::AllDockWidgetAreas);
    // Not placed yet: it stays away until it is first shown.
    cloudDock->hide();
    connectIfDeclared(cloudDock, SIGNAL(forceDocking()), this, SLOT(forceDocking()));
    connectIfDeclared(cloudDock, SIGNAL(opened()), mainToolBarObject, SLOT(loftBayOpened()));
    connectIfDeclared(cloudDock, SIGNAL(closed()), mainToolBarObject, SLOT(loftBayClosed()));
}

void VMainWindow::toggleLoftBay()
{
    if (cloudDock && cloudDock->isVisible())
        cloudDock->hide();
    else
        showLoftBay();
}

void VMainWindow::showLoftBay()
{
    VCloudPlugin* plugin = context->cloudPlugin();
    if (!cloudDock || !plugin)
        return;
    if (!cloudDock->isVisible()) {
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
                VPromptService::warning(tr("Login or register to access Vistrel Cloud."), this,
                                        tr("Vistrel Cloud"));
                return;
            }
        }
        if (!cloudDockPlaced) {
            if (!restoreDockWidget(cloudDock))
                addDockWidget(Qt::TopDockWidgetArea, cloudDock);
            cloudDockPlaced = true;
        }
        cloudDock->show();
    }
    cloudDock->raise();
}

void VMainWindow::uploadRenderingsToGrabCAD()
{
    VGrabCADUploadDialog dialog(this);
    dialog.exec();
}
