// The library window's part in cloud sharing: a link to a shared object dragged over the window
// brings the page of its kind forward, and downloads the pages report finished are imported
// into their libraries one at a time.
#include "VAbstractLibrary.h"
#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VContext.h"
#include "VGuiHelpers.h"
#include "VLibraryCloud.h"
#include "VLibraryFolder.h"
#include "VLibraryWindow.h"
#include "VSharedObjectEvents.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QFile>
#include <QVariantMap>
#include <QtDebug>

#include <memory>

namespace
{

TvkLoftBay::ObjectManager* cloudConnection(VCloudPlugin* plugin)
{
    return plugin ? plugin->connection() : nullptr;
}

// Shared-object types (0 material, 1 backplate, 2 texture, 3 environment) by page key, and back.
int cloudTypeOfPage(int key)
{
    switch (key) {
    case VLibraryWindow::Materials:
        return 0;
    case VLibraryWindow::Backplates:
        return 1;
    case VLibraryWindow::Textures:
        return 2;
    case VLibraryWindow::Environments:
        return 3;
    default:
        return -1;
    }
}

int pageOfCloudType(int type)
{
    static const int keys[] = {VLibraryWindow::Materials, VLibraryWindow::Backplates,
                               VLibraryWindow::Textures, VLibraryWindow::Environments};
    return type >= 0 && type < 4 ? keys[type] : 0;
}

// The folder a download goes to: the first folder of the object's folder name in the
// library's trees, else the library's downloads folder.
VLibraryFolder* targetFolder(TvkLoftBay::SharedObject* object, VAbstractLibrary* library)
{
    const QString name = object->folderName();
    if (!name.isEmpty()) {
        for (VLibraryFolder* top : library->folders()) {
            if (VLibraryFolder* found = top->findChild(name, true)) {
                qDebug() << "put into custom dir:" << found->path();
                return found;
            }
        }
    }
    return library->rootFolder();
}

} // namespace

VCloudPlugin* libraryCloudPlugin()
{
    VContext* context = VContext::instance();
    return context ? context->cloudPlugin() : nullptr;
}

TvkLoftBay::ObjectManager* libraryCloudConnection()
{
    return cloudConnection(libraryCloudPlugin());
}

void VLibraryWindow::dragEnterEvent(QDragEnterEvent* event)
{
    TvkLoftBay::ObjectManager* connection = libraryCloudConnection();
    if (!connection)
        return;
    for (const QUrl& url : urlsFromMimeData(event->mimeData())) {
        QVariantMap description;
        if (!connection->isSharedObjectUrl(url, &description))
            continue;
        const int current = currentPageKey() ? currentPageKey() : int(Materials);
        const int type = description.value(QStringLiteral("type"), 0).toInt();
        if (cloudTypeOfPage(current) < 0 || cloudTypeOfPage(current) != type) {
            const int key = pageOfCloudType(type);
            showPage(key ? key : current);
        }
        return;
    }
}

void VLibraryWindow::onSharedObjectDownloaded(TvkLoftBay::SharedObject* object, VAbstractLibrary* library)
{
    pendingDownloads.append({object, library});
    if (importing)
        return;
    importing = true;
    importPendingDownloads();
}

void VLibraryWindow::importPendingDownloads()
{
    // A dialog shown by an import runs events, so more downloads may join the queue meanwhile.
    while (!pendingDownloads.isEmpty()) {
        const auto [object, library] = pendingDownloads.takeFirst();
        if (object && library)
            importDownload(object, library);
    }
    importing = false;
}

void VLibraryWindow::importDownload(TvkLoftBay::SharedObject* object, VAbstractLibrary* library)
{
    const QString file = object->downloadedFile();
    QStringList names;
    if (library->importFiles(this, {file}, targetFolder(object, library), true, &names)) {
        QFile::remove(file);
        VCloudPlugin* plugin = libraryCloudPlugin();
        TvkLoftBay::ObjectManager* connection = cloudConnection(plugin);
        if (connection && connection->afterImportDialogEnabled()) {
            std::unique_ptr<QDialog> dialog(plugin->createObjectDialog(1, object, nullptr));
            if (dialog)
                dialog->exec();
        }
    } else {
        qDebug() << "Could not import:" << file;
    }
    if (!names.isEmpty() && parentWidget())
        QCoreApplication::postEvent(parentWidget(),
                                    new SharedObjectImportedEvent(object->url(), names.first()));
    object->markHandled();
}
