// A library page's part in cloud sharing: downloads of shared objects appear as placeholder
// entries with a live progress ring until they end, links to shared objects dropped on the
// page are downloaded into it, and the selection can be uploaded through the plug-in.
//
// The plug-in calls the page's callbacks from its own threads. They touch nothing but a
// register of live pages and post events; a page leaves the register before it goes, so a late
// callback reaches nothing.
#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VContext.h"
#include "VFolderTreeWidget.h"
#include "VGuiHelpers.h"
#include "VImageLibraryData.h"
#include "VLibraryCloud.h"
#include "VLibraryContext.h"
#include "VLibraryFolder.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryPageKind.h"
#include "VMaterialLibrary.h"
#include "VMaterialLibraryItem.h"
#include "VPromptService.h"
#include "VSharedObjectEvents.h"
#include "VTextFormat.h"
#include "VUploadRecord.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>
#include <QtDebug>

#include <memory>
#include <vector>

namespace
{

// Side in pixels of the square icons drawn for running and failed downloads; the ring and its text
// are laid out for this size.
constexpr int kIconSize = 256;

// Guards livePages() between the plug-in's threads and the GUI thread. As a function-local static
// it is created on first use, which the language makes thread-safe. It is not recursive, so no
// code may call back into postToPage while holding it.
QMutex& livePagesLock()
{
    static QMutex lock;
    return lock;
}

// Addresses of the pages that may still receive events. Read or change it only with
// livePagesLock() held.
QSet<const VLibraryPage*>& livePages()
{
    static QSet<const VLibraryPage*> pages;
    return pages;
}

// The shared-object type a page kind takes (kinds: 0 materials, 1 environments, 2 backplates,
// 3 textures; types: 0 material, 1 backplate, 2 texture, 3 environment).
int objectTypeOfKind(int kind)
{
    // Indexed by page kind: kind 1, environments, gives type 3. A kind out of range gives -1,
    // which matches none of the four types.
    static const int types[] = {0, 3, 1, 2};
    return kind >= 0 && kind < 4 ? types[kind] : -1;
}

// The library window's tab that shows objects of the type; 0 for none.
int tabKeyOfType(int type)
{
    // Indexed by object type: type 0, a material, gives tab 1, and type 3, an environment, gives
    // tab 3. The caller takes 0 as "no tab to show".
    static const int keys[] = {1, 4, 5, 3};
    return type >= 0 && type < 4 ? keys[type] : 0;
}

// Posts while the page is registered; the lock keeps it from going meanwhile.
template <typename Check> void postToPage(void* context, QEvent* event, Check&& wanted)
{
    // Owns the event until it is posted, so each early way out frees it. After release() the event
    // queue owns and deletes it.
    std::unique_ptr<QEvent> owned(event);
    auto* page = static_cast<VLibraryPage*>(context);
    if (!page)
        return;
    // Held across both the lookup and the post. unregisterFromCloudObjects takes the same lock, so
    // a page cannot leave the register between the two.
    QMutexLocker locker(&livePagesLock());
    // The order of the tests matters: the pointer may belong to a page already destroyed, and
    // wanted() may use it only once the register has confirmed it.
    if (livePages().contains(page) && wanted(page))
        QCoreApplication::postEvent(page, owned.release());
}

// Each page registers this callback with itself as the context. The type test lets only a page of
// the fitting kind take the object, so a texture never lands among the materials.
void pageSharedObjectNew(TvkLoftBay::SharedObject* object, void* context)
{
    if (!object)
        return;
    postToPage(context, new SharedObjectNewEvent(object),
               [object](VLibraryPage* page) { return object->type() == objectTypeOfKind(page->pageKind()); });
}

// Passes on each state, even before the page's library is loaded, because applySharedObjectState
// then uses it to bring up the right tab. The context is only printed as an address here, not
// followed.
void pageSharedObjectState(TvkLoftBay::SharedObject* object, int state, void* context)
{
    qDebug() << "object state changed:" << state << context;
    postToPage(context, new SharedObjectStateEvent(object, state), [](VLibraryPage*) { return true; });
}

void pageSharedObjectProgress(TvkLoftBay::SharedObject* object, qint64 received, qint64 total, void* context)
{
    // Before the library is initialized there is no placeholder row to draw on, so such reports
    // are dropped; a later one brings the ring up to date.
    postToPage(context, new SharedObjectProgressEvent(object, received, total),
               [](VLibraryPage* page) { return page->isLibraryInitialized(); });
}

// Draws a blue pie and covers its middle with a white disc, which leaves a ring. At 25 percent the
// pie spans 25 * 3.6 * 16 = 1440 units, a quarter turn. It builds a pixmap, so it runs on the GUI
// thread, from an event rather than from the plug-in's callback.
QPixmap progressPixmap(int percent, const QFont& pageFont)
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(Qt::white);
    painter.setBrush(QColor(0, 102, 188));
    // Sixteenths of a degree, counter-clockwise from three o'clock: the ring starts at twelve.
    painter.drawPie(pixmap.rect(), 90 * 16, int(percent * 3.6 * 16));
    painter.setBrush(Qt::white);
    // 0.3 of 256 truncates to 76, so the ring is 52 pixels wide inside the pie's radius of 128.
    const int radius = int(pixmap.width() * 0.3);
    painter.drawEllipse(QPointF(pixmap.width() / 2.0, pixmap.height() / 2.0), radius, radius);
    QFont font = pageFont;
    font.setPixelSize(32);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QString text = QStringLiteral("%1%").arg(percent);
    const int width = QFontMetrics(font).horizontalAdvance(text);
    // Centred across by the measured width: text 60 wide starts at 98. The height given is the
    // baseline, so the digits stand just above the middle.
    painter.drawText((pixmap.width() - width) / 2, pixmap.height() / 2, text);
    return pixmap;
}

QPixmap failedPixmap()
{
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::red);
    return pixmap;
}

} // namespace

// Runs a dialog or window of the plug-in until it emits finished(int); the answer, or
// Rejected when it went without one.
class VFinishedWatcher : public QObject
{
    Q_OBJECT

  public:
    // Waits in a nested event loop, so the application keeps handling events and the page's code
    // continues only after the window has answered.
    int run(QWidget* window)
    {
        QEventLoop loop;
        connect(this, &VFinishedWatcher::done, &loop, &QEventLoop::quit);
        // Connected by signature text because the window may be a plain QWidget to the compiler,
        // as the upload dialog is; its finished signal is known only at run time.
        connect(window, SIGNAL(finished(int)), this, SLOT(onFinished(int)));
        connect(window, &QObject::destroyed, this, [this] { onFinished(QDialog::Rejected); });
        window->show();
        // The window may already have finished inside show(). The quit sent then would be lost, as
        // the loop was not yet running, and exec() would wait for an answer that had already come.
        if (!finished)
            loop.exec();
        disconnect(window, nullptr, this, nullptr);
        return answer;
    }

  signals:
    void done();

  private slots:
    void onFinished(int result)
    {
        // The first answer wins: a window that was accepted and is destroyed afterwards stays
        // accepted.
        if (finished)
            return;
        finished = true;
        answer = result;
        emit done();
    }

  private:
    bool finished = false;
    int answer = QDialog::Rejected;
};

// ---------------------------------------------------------------- registration

bool VLibraryPage::isLibraryInitialized() const
{
    return library->isInitialized();
}

void VLibraryPage::registerForCloudObjects()
{
    {
        // The page enters the register before the callback is added, or an early announcement
        // would be dropped. The block ends the lock before the plug-in is called, because a
        // callback made from inside that call would wait for the same lock.
        QMutexLocker locker(&livePagesLock());
        livePages().insert(this);
    }
    if (TvkLoftBay::ObjectManager* connection = libraryCloudConnection())
        connection->addNewObjectCallback(pageSharedObjectNew, this);
}

void VLibraryPage::unregisterFromCloudObjects()
{
    {
        // Leaving the register comes first: from here on callbacks already under way find no page.
        // This also covers the state and progress callbacks set on single objects, which are not
        // taken back here.
        QMutexLocker locker(&livePagesLock());
        livePages().remove(this);
    }
    if (TvkLoftBay::ObjectManager* connection = libraryCloudConnection())
        connection->removeNewObjectCallback(pageSharedObjectNew, this);
    // The placeholders belong to the downloads folder, which outlives the page.
    for (auto it = sharedObjects.begin(); it != sharedObjects.end(); ++it)
        if (VAbstractLibraryItem* item = VLibraryListWidget::itemOf(it.value()))
            item->sharedObject = nullptr;
}

// ---------------------------------------------------------------- events

bool VLibraryPage::cloudEvent(QEvent* event)
{
    // The sharing events use numbers beyond the named values of the event enumeration, hence the
    // switch over int. True tells the caller that the event is dealt with.
    switch (int(event->type())) {
    case SharedObjectNewEvent::kType: {
        TvkLoftBay::SharedObject* object = static_cast<SharedObjectNewEvent*>(event)->object;
        // The row and both callbacks have to be in place before start(), or the first state and
        // progress reports would find no receiver.
        addSharedObject(object);
        object->setStateCallback(pageSharedObjectState, this);
        object->setProgressCallback(pageSharedObjectProgress, this);
        object->start(QString());
        return true;
    }
    case SharedObjectStateEvent::kType: {
        const auto* change = static_cast<SharedObjectStateEvent*>(event);
        applySharedObjectState(change->object, change->state);
        return true;
    }
    case SharedObjectProgressEvent::kType: {
        const auto* progress = static_cast<SharedObjectProgressEvent*>(event);
        showDownloadProgress(progress->object, progress->received, progress->total);
        return true;
    }
    default:
        return false;
    }
}

void VLibraryPage::addSharedObject(TvkLoftBay::SharedObject* object)
{
    if (!object)
        return;
    // Without a loaded library there is no folder to put the placeholder in, so the object waits
    // until onLibraryInitialized adds it.
    if (!library->isInitialized()) {
        pendingSharedObjects.append(object);
        return;
    }
    VLibraryFolder* downloads = library->rootFolder();
    if (!downloads) {
        qWarning() << "No download folder defined for page:" << kind;
        return;
    }
    qDebug() << "Download folder:" << downloads->path();
    folderTree->selectFolder(downloads);
    VAbstractLibraryItem* placeholder = nullptr;
    // The placeholder has the class that real entries of this page have, so code that casts
    // entries by type can handle it.
    if (kind == kMaterials)
        placeholder = new VMaterialLibraryItem(object->name(), downloads);
    else
        placeholder = new VImageLibraryData(object->name(), downloads);
    // This link is what marks an entry as a download: cloudContextMenu and abortSharedObject test
    // it to tell placeholders from ordinary entries.
    placeholder->sharedObject = object;
    auto* row = new QListWidgetItem(QIcon(), object->name());
    // Leaves out the drag and edit flags: there is no finished file yet to drag or rename.
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    // Stored through the base-class pointer, so it has to be cast back to VAbstractLibraryItem and
    // not to the derived class.
    row->setData(Qt::UserRole, QVariant::fromValue<void*>(placeholder));
    listWidget->addItem(row);
    sharedObjects.insert(object, row);
}

void VLibraryPage::onLibraryInitialized()
{
    // Works on a copy with the member already cleared, because addSharedObject appends to the
    // pending list again if the library still reports itself as not initialized.
    const QList<TvkLoftBay::SharedObject*> pending = pendingSharedObjects;
    pendingSharedObjects.clear();
    for (TvkLoftBay::SharedObject* object : pending) {
        addSharedObject(object);
        // State changes that arrived while the object waited had no effect on a row, so the
        // present state is sent once more. It is posted, not applied at once: for an object
        // already in state 2, the row is added first and the event then removes it and announces
        // the file.
        pageSharedObjectState(object, object->state(), this);
    }
}

void VLibraryPage::applySharedObjectState(TvkLoftBay::SharedObject* object, int state)
{
    if (!object)
        return;
    if (!library->isInitialized()) {
        // Showing the page starts its load; the object waits in the pending list meanwhile.
        VContext* context = VContext::instance();
        // A key of 0, an object type without a tab, leaves the window alone.
        if (const int key = tabKeyOfType(object->type()); key && context && context->library())
            context->library()->showLibraryPage(key);
        return;
    }
    // States 2, 4 and 5 end the placeholder, and 2 also announces the file. State 3 keeps the row
    // so that the user sees the failure. Other values change nothing.
    switch (state) {
    case 1:
        if (TvkLoftBay::ObjectManager* connection = libraryCloudConnection();
            connection && connection->objectDialogsEnabled()) {
            if (QDialog* dialog = libraryCloudPlugin()->createObjectDialog(0, object, nullptr)) {
                // The dialog is shown without waiting and nobody keeps its pointer, so it has to
                // delete itself once it is finished.
                connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
                dialog->show();
            }
        }
        break;
    case 2:
        removeSharedObject(object, true);
        break;
    case 3:
        if (QListWidgetItem* row = itemForSharedObject(object)) {
            row->setIcon(failedPixmap());
            row->setToolTip(tr("Download failed."));
        }
        break;
    case 4:
        removeSharedObject(object, false);
        break;
    case 5: {
        // Ended with a file after all: imported like a finished download.
        const QString file = object->downloadedFile();
        // The file is announced only when a path was given and an ordinary file exists there;
        // otherwise just the placeholder goes.
        removeSharedObject(object, !file.isEmpty() && QFileInfo(file).isFile());
        break;
    }
    default:
        break;
    }
}

void VLibraryPage::showDownloadProgress(TvkLoftBay::SharedObject* object, qint64 received, qint64 total)
{
    // Reports can still be queued when the placeholder has been removed; they end here.
    QListWidgetItem* row = itemForSharedObject(object);
    if (!row)
        return;
    // Nothing to divide by while the size is unknown.
    const int percent = total > 0 ? int(double(received) / double(total) * 100.0) : 0;
    row->setIcon(progressPixmap(percent, font()));
    row->setToolTip(tr("%1% downloaded (%2 of %3)")
                        .arg(percent)
                        .arg(formatByteSize(received, 2), formatByteSize(total, 2)));
}

QListWidgetItem* VLibraryPage::itemForSharedObject(TvkLoftBay::SharedObject* object) const
{
    // A null or unknown object gives null, which callers take as "nothing to draw on".
    QListWidgetItem* row = object ? sharedObjects.value(object) : nullptr;
    if (!row)
        return nullptr;
    // A row known to the map but absent from the list has index -1 and counts as missing.
    if (listWidget->row(row) >= 0)
        return row;
    qDebug() << "ITEM NOT IN ICON LIST!" << object->name();
    return nullptr;
}

void VLibraryPage::removeSharedObject(TvkLoftBay::SharedObject* object, bool downloaded)
{
    // take() drops the mapping first, so a repeated call for the same object finds no row to
    // delete a second time.
    if (QListWidgetItem* row = sharedObjects.take(object)) {
        // Read before the row is deleted, because the placeholder's pointer is stored in the row.
        VAbstractLibraryItem* placeholder = VLibraryListWidget::itemOf(row);
        if (const int at = listWidget->row(row); at >= 0)
            delete listWidget->takeItem(at);
        else
            delete row;
        if (placeholder) {
            // The link is cut before the entry is given up, so that no code involved in its
            // removal still sees it as a running download.
            placeholder->sharedObject = nullptr;
            if (VLibraryFolder* folder = placeholder->folder())
                folder->removeItem(placeholder);
            else
                delete placeholder;
        }
    }
    // Outside the block above, so a finished object is imported even if it never had a row. Coming
    // last, it lets the imported entry appear after the placeholder is gone.
    if (downloaded)
        emit sharedObjectDownloaded(object, library);
}

void VLibraryPage::abortSharedObject()
{
    const QList<QListWidgetItem*> rows = listWidget->selectedItems();
    if (rows.size() != 1)
        return;
    VAbstractLibraryItem* item = VLibraryListWidget::itemOf(rows.front());
    // Only the object is told. The row stays until a state event reaches applySharedObjectState,
    // which removes the placeholder.
    if (item && item->sharedObject)
        item->sharedObject->abort();
}

bool VLibraryPage::cloudContextMenu(QContextMenuEvent* event)
{
    const QList<QListWidgetItem*> rows = listWidget->selectedItems();
    VAbstractLibraryItem* first = rows.isEmpty() ? nullptr : VLibraryListWidget::itemOf(rows.front());
    // Only the first selected row decides: if it is an ordinary entry, the normal menu follows.
    if (!first || !first->sharedObject)
        return false;
    // Several rows with a download in front get no menu at all; returning true keeps the ordinary
    // one from appearing.
    if (rows.size() != 1)
        return true;
    QMenu menu;
    // Read when the menu is built: 1 offers Abort and 3 offers Remove, both through the same slot.
    // In another state the menu stays empty.
    const int state = first->sharedObject->state();
    if (state == 1)
        menu.addAction(tr("Abort"), this, &VLibraryPage::abortSharedObject);
    else if (state == 3)
        menu.addAction(tr("Remove"), this, &VLibraryPage::abortSharedObject);
    VPromptService::menu(&menu, event->globalPos());
    return true;
}

// ---------------------------------------------------------------- drops

bool VLibraryPage::isSceneMaterialDrag(const QObject* source, const QMimeData* data) const
{
    // Holds for the list only; the same data dragged over the tree is not counted. The two cloud
    // handlers step aside for such a drag, even if it also carries a link.
    return kind == kMaterials && source == listWidget && data &&
           (data->hasFormat(QStringLiteral("vistrel/inproject-material-data")) ||
            data->hasFormat(QStringLiteral("vistrel/multi-inproject-material-data")));
}

void VLibraryPage::cloudDragEnter(QDragEnterEvent* event)
{
    TvkLoftBay::ObjectManager* connection = libraryCloudConnection();
    // sender() names the widget only while this runs as a slot; called directly, it would be null
    // and the drag would not be recognised as one of scene materials.
    if (!connection || isSceneMaterialDrag(sender(), event->mimeData()))
        return;
    for (const QUrl& url : urlsFromMimeData(event->mimeData()))
        if (connection->isSharedObjectUrl(url, nullptr)) {
            event->acceptProposedAction();
            return;
        }
}

void VLibraryPage::cloudDrop(QDropEvent* event)
{
    TvkLoftBay::ObjectManager* connection = libraryCloudConnection();
    const QObject* source = sender();
    // The drop has to come from the list or the tree, so a direct call without a sender does
    // nothing.
    if (!connection || (source != listWidget && source != folderTree) ||
        isSceneMaterialDrag(source, event->mimeData()))
        return;
    for (const QUrl& url : urlsFromMimeData(event->mimeData())) {
        // Other links are passed over. The first shared one is downloaded and ends the loop, so
        // dropping several starts a single download.
        if (!connection->isSharedObjectUrl(url, nullptr))
            continue;
        // Only one selected folder says where to; otherwise the downloads folder takes it.
        const QList<QTreeWidgetItem*> selected = folderTree->selectedItems();
        VLibraryFolder* folder =
            selected.size() == 1 ? VFolderTreeWidget::folderOf(selected.front()) : nullptr;
        // No row is made here; addSharedObject does that when the plug-in announces the new
        // object.
        connection->download(url, folder ? folder->path() : QString());
        event->acceptProposedAction();
        return;
    }
}

// ---------------------------------------------------------------- upload

void VLibraryPage::onUploadClicked()
{
    const QList<QListWidgetItem*> rows = listWidget->selectedItems();
    if (rows.isEmpty()) {
        VPromptService::warning(tr("You have to select resources to upload!"), this, tr("Vistrel 5"));
        return;
    }
    VCloudPlugin* plugin = libraryCloudPlugin();
    TvkLoftBay::ObjectManager* connection = plugin ? plugin->connection() : nullptr;
    if (!connection)
        return;
    if (!connection->isLoggedIn()) {
        std::unique_ptr<QDialog> login(plugin->createLoginDialog(nullptr));
        // If the plug-in supplies no login dialog, that counts as a refused login and the upload
        // ends with the warning.
        const int answer = login ? VFinishedWatcher().run(login.get()) : int(QDialog::Rejected);
        if (answer != QDialog::Accepted) {
            VPromptService::warning(tr("You have to login to Vistrel Cloud to upload!"), this,
                                    tr("Vistrel 5"));
            return;
        }
    }
    // Packages live in a folder of this upload alone, which goes with every way out.
    QTemporaryDir packages;
    // The records own what the upload dialog sees as plain pointers, so they have to live until it
    // has closed.
    std::vector<std::unique_ptr<VUploadRecord>> records;
    // Null on the image pages, where no package is made and no preview renderer is needed.
    VMaterialLibrary* materials = qobject_cast<VMaterialLibrary*>(library);
    for (QListWidgetItem* row : rows) {
        VAbstractLibraryItem* item = VLibraryListWidget::itemOf(row);
        if (!item)
            continue;
        QString path = item->filePath();
        // A material is packed into a single file first; images are uploaded from the file they
        // already have.
        if (kind == kMaterials) {
            QString name = item->name() + QStringLiteral(".vmp");
            // Entries from different folders can share a name: the first "Oak" becomes "Oak.vmp"
            // and the second "Oak #2.vmp", so neither package overwrites the other.
            for (int n = 2; QFileInfo::exists(packages.filePath(name)); ++n)
                name = QStringLiteral("%1 #%2.vmp").arg(item->name()).arg(n);
            path = packages.filePath(name);
            // A missing temporary folder or a failed export skips this entry with a message, and
            // the remaining ones are still prepared.
            if (!packages.isValid() ||
                !VLibraryContext::exportMaterialPackage(path, {item}, nullptr,
                                                        materials ? materials->previewApi() : nullptr)) {
                VPromptService::warning(tr("Skipping %1\nCould not create VMP.").arg(item->name()), this,
                                        tr("Vistrel 5"));
                continue;
            }
        }
        auto record = std::make_unique<VUploadRecord>();
        record->type = objectTypeOfKind(kind);
        record->name = item->name();
        record->path = path;
        record->thumbnail = item->pixmap();
        records.push_back(std::move(record));
    }
    // When each entry was skipped, no empty upload dialog is opened.
    if (records.empty())
        return;
    QList<VUploadRecord*> list;
    for (const auto& record : records)
        list.append(record.get());
    // Declared after the records and the package folder, so it is destroyed before them. Waiting
    // for it to finish keeps the package files on disk while the dialog is open.
    std::unique_ptr<QWidget> upload(plugin->createUploadDialog(list, nullptr));
    if (upload)
        VFinishedWatcher().run(upload.get());
}

#include "VLibraryPageCloud.moc"
