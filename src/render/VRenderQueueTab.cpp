/*
 * Shows the render queue as a list with buttons and keeps three things in step: the job list in
 * memory, the tree rows and the queue file. A row and its job are tied together by the scene path,
 * stored in the row as its key. Reading flows from the file into the job list and then into the
 * rows; user changes go to the job list and are written to the file at once. While the code itself
 * rebuilds or reorders rows, the handler for item changes is disconnected, because it writes the
 * file.
 */
#include "VRenderQueueTab.h"

#include "VPixmapCache.h"
#include "VPromptService.h"
#include "VRenderQueueFile.h"
#include "VRenderQueueServices.h"
#include "VRenderQueueTreeWidget.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr int KeyRole = Qt::UserRole;

// An unknown type gives an empty text, so the row still appears.
QString typeText(qint32 type)
{
    switch (type) {
    case VRenderQueueJob::Image:
        return VRenderQueueTab::tr("Image");
    case VRenderQueueJob::Animation:
        return VRenderQueueTab::tr("Animation");
    case VRenderQueueJob::Turntable:
        return QStringLiteral("VistrelVR");
    default:
        return {};
    }
}

// The file name up to its first ".".
QString baseName(const QString& file)
{
    return QFileInfo(file).fileName().section(QLatin1Char('.'), 0, 0);
}

// Keys are compared as plain strings, so a path has to be spelled the same in the row and in the
// job.
QString keyOf(const QTreeWidgetItem* item)
{
    return item->data(1, KeyRole).toString();
}

} // namespace

VRenderQueueTab::VRenderQueueTab(std::unique_ptr<VRenderQueueServices> services, QWidget* parent)
    : QWidget(parent), services(std::move(services)), tree(new VRenderQueueTreeWidget(this))
{
    tree->setColumnCount(2);
    tree->setHeaderLabels({tr("Type"), tr("Name")});
    tree->setColumnWidth(0, 120);
    tree->setAlternatingRowColors(true);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setRootIsDecorated(false);

    struct ButtonText {
        const char* text;
        const char* icon;
    };
    // The buttons are later picked by index (AddButton, SendButton and so on), so the order of
    // this table must match those constants. The texts are only marked for translation here; tr in
    // the loop looks them up.
    static constexpr ButtonText kButtons[] = {
        {QT_TR_NOOP("Add job"), ":/ui/project/add_label.png"},
        {QT_TR_NOOP("Send to network"), ":/ui/project/add_label.png"},
        {QT_TR_NOOP("Delete job"), ":/ui/project/trash_icon_inactive.png"},
        {QT_TR_NOOP("Move up"), ":/ui/project/move_up_icon_inactive.png"},
        {QT_TR_NOOP("Move down"), ":/ui/project/move_down_icon_inactive.png"},
    };
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    column->addStretch();
    int widest = 0;
    for (const ButtonText& entry : kButtons) {
        auto* button = new QToolButton(this);
        button->setText(tr(entry.text));
        button->setIcon(QIcon(QString::fromLatin1(entry.icon)));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        const QFontMetrics metrics(buttons.isEmpty() ? button->font() : buttons.first()->font());
        widest = std::max(widest, metrics.boundingRect(button->text()).width());
        buttons.append(button);
        column->addWidget(button);
    }
    column->addStretch();
    // All buttons get the width of the longest text plus 50 for icon and margins: a widest text of
    // 140 gives 190. This needs a second loop, as the widest is known only after the first.
    for (QToolButton* button : std::as_const(buttons))
        button->setFixedWidth(widest + 50);
    // The parameter of the same name hides the member and is null after the move, hence this->.
    buttons[SendButton]->setEnabled(this->services->queueProgramInstalled());

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tree);
    layout->addLayout(column);

    connect(buttons[AddButton], &QToolButton::clicked, this, &VRenderQueueTab::addJob);
    connect(buttons[SendButton], &QToolButton::clicked, this, &VRenderQueueTab::addNetworkJob);
    connect(buttons[DeleteButton], &QToolButton::clicked, this, &VRenderQueueTab::deleteAction);
    connect(buttons[UpButton], &QToolButton::clicked, this, &VRenderQueueTab::moveUp);
    connect(buttons[DownButton], &QToolButton::clicked, this, &VRenderQueueTab::moveDown);
    connect(tree, &VRenderQueueTreeWidget::showToolTip, this, &VRenderQueueTab::showToolTip);
    connect(tree, &VRenderQueueTreeWidget::hideToolTip, this, &VRenderQueueTab::hideToolTip);
    setItemChangeTracking(true);
}

// Defined here, where VRenderQueueServices is a complete type, as the unique_ptr needs in order to
// delete it.
VRenderQueueTab::~VRenderQueueTab() = default;

QProgressDialog* VRenderQueueTab::progressDialog() const
{
    return progress;
}

void VRenderQueueTab::setItemChangeTracking(bool on)
{
    // Keeps the connection single: connecting twice would run the handler twice for each change.
    // Calls do not nest, so one "on" undoes any number of "off".
    if (on == tracking)
        return;
    tracking = on;
    if (on)
        connect(tree, &QTreeWidget::itemChanged, this, &VRenderQueueTab::itemChanged);
    else
        disconnect(tree, &QTreeWidget::itemChanged, this, &VRenderQueueTab::itemChanged);
}

// Answers whether the job list can be trusted as the whole queue. A missing file is no error and
// leaves the list in memory as it is. After damage the list holds the jobs read before it, and the
// answer is false, which keeps reload from importing and showEvent from cleaning up.
bool VRenderQueueTab::readQueueFile()
{
    const QString folder = services->queueFolder();
    if (folder.isEmpty())
        return false;
    QList<VRenderQueueJob> read;
    const VRenderQueueFile::ReadResult result = VRenderQueueFile::read(folder, read);
    if (result == VRenderQueueFile::ReadResult::Missing)
        return true;
    queue = read;
    if (result == VRenderQueueFile::ReadResult::Read)
        return true;
    // The damaged file is kept aside for the user rather than deleted.
    VPromptService::critical(tr("Failed to read the queue file.\nThe queue will be reset."), this,
                             tr("Error reading the queue"));
    if (!VRenderQueueFile::setDamagedAside(folder)) {
        VPromptService::critical(tr("Failed to reset the queue.\nPlease manually delete the file %1")
                                     .arg(QDir(folder).filePath(VRenderQueueFile::QueueFileName)),
                                 this, tr("Error resetting the queue"));
    }
    return false;
}

// Writes the list in memory, not the rows, so the list has to be up to date before the call. A
// missing folder is reported like a failed write; the list in memory is not rolled back.
bool VRenderQueueTab::writeQueueFile()
{
    const QString folder = services->queueFolder();
    if (!folder.isEmpty() && VRenderQueueFile::write(folder, queue))
        return true;
    VPromptService::critical(
        tr("Failed to update the queue.\nPlease make sure there is write permissions to\n%1")
            .arg(QDir(folder).filePath(VRenderQueueFile::QueueFileName)),
        this, tr("Failed add to queue"));
    return false;
}

void VRenderQueueTab::updateList()
{
    qDebug() << "updateList";
    updateList(false);
}

void VRenderQueueTab::updateList(bool importList)
{
    reload(importList);
}

// Reads the file, takes over the hand-over list if asked to, then matches the rows to the job
// list. Rows already there are left alone, with their position and check mark; new jobs are added
// at the end.
bool VRenderQueueTab::reload(bool importList)
{
    const bool readable = readQueueFile();
    const QString handOver = QDir(services->queueFolder()).filePath(VRenderQueueFile::HandOverFileName);
    // After a read error the list is not the file's whole content: writing it now would lose jobs.
    if (importList && readable && !services->queueFolder().isEmpty() && QFileInfo::exists(handOver)) {
        importVRJobList(handOver);
        QFile::remove(handOver);
        writeQueueFile();
    }
    setItemChangeTracking(false);
    for (const VRenderQueueJob& job : std::as_const(queue))
        if (!itemOf(job.file))
            addItem(job);
    setItemChangeTracking(true);
    // Goes backwards, so that taking out a row does not shift the ones still to be looked at.
    for (int row = tree->topLevelItemCount() - 1; row >= 0; --row)
        if (indexOf(keyOf(tree->topLevelItem(row))) < 0)
            delete tree->takeTopLevelItem(row);
    return readable;
}

QPixmap VRenderQueueTab::jobIcon(const QString& file) const
{
    // The cache is asked first, since otherwise the scene file has to be opened and its icon
    // decoded. A decoded icon is handed to the cache, which is the only place showToolTip looks
    // for a picture.
    VPixmapCache* cache = services->pixmapCache();
    QPixmap icon = cache ? cache->pixmap(file) : QPixmap();
    if (!icon.isNull())
        return icon;
    icon = QPixmap::fromImage(VRenderQueueFile::readJobIcon(file));
    if (!icon.isNull() && cache)
        cache->insertIfAbsent(file, icon);
    return icon;
}

void VRenderQueueTab::addItem(const VRenderQueueJob& job)
{
    auto* item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, job.enabled ? Qt::Checked : Qt::Unchecked);
    item->setText(0, typeText(job.type));
    const QPixmap icon = jobIcon(job.file);
    if (!icon.isNull())
        item->setIcon(0, QIcon(icon));
    // The visible name is cut at the first dot, so "shot.01.png.ext" and "shot.02.png.ext" both
    // show "shot". The full path is therefore stored beside it as the key.
    item->setText(1, baseName(job.file));
    item->setData(1, KeyRole, job.file);
    tree->addTopLevelItem(item);
}

QTreeWidgetItem* VRenderQueueTab::itemOf(const QString& file) const
{
    for (int row = 0; row < tree->topLevelItemCount(); ++row)
        if (keyOf(tree->topLevelItem(row)) == file)
            return tree->topLevelItem(row);
    return nullptr;
}

// Gives the first job with this key, or -1; callers check for -1 before they use the index.
qsizetype VRenderQueueTab::indexOf(const QString& file) const
{
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (queue[i].file == file)
            return i;
    return -1;
}

void VRenderQueueTab::selectLastJob()
{
    tree->clearSelection();
    // An empty tree has nothing to select, and count - 1 would be -1.
    if (const int count = tree->topLevelItemCount())
        tree->topLevelItem(count - 1)->setSelected(true);
}

void VRenderQueueTab::setSendToNetworkEnabled(bool enabled)
{
    buttons[SendButton]->setEnabled(enabled);
}

// Runs for a change in either column, but only the check mark in column 0 is carried over to the
// job.
void VRenderQueueTab::itemChanged(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    const qsizetype index = indexOf(keyOf(item));
    if (index >= 0)
        queue[index].enabled = item->checkState(0) == Qt::Checked;
    writeQueueFile();
}

void VRenderQueueTab::moveUp()
{
    move(true);
}

void VRenderQueueTab::moveDown()
{
    move(false);
}

void VRenderQueueTab::move(bool up)
{
    if (tree->topLevelItemCount() < 2)
        return;
    QList<QTreeWidgetItem*> selected = tree->selectedItems();
    // Moving up starts with the topmost row, moving down with the lowest. With rows 2 and 3 going
    // up, 2 moves to 1, then 3 to 2. In the other order 3 would swap with 2, and the next step
    // would swap them back.
    std::sort(selected.begin(), selected.end(), [this, up](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const int rowA = tree->indexOfTopLevelItem(a);
        const int rowB = tree->indexOfTopLevelItem(b);
        return up ? rowA < rowB : rowA > rowB;
    });
    setItemChangeTracking(false);
    for (QTreeWidgetItem* item : std::as_const(selected)) {
        const int row = tree->indexOfTopLevelItem(item);
        const int target = up ? row - 1 : row + 1;
        // A row already at the edge stays where it is.
        if (target < 0 || target >= tree->topLevelItemCount())
            continue;
        tree->takeTopLevelItem(row);
        tree->insertTopLevelItem(target, item);
    }
    // Taking a row out of the tree loses its selection, so it is set again; repeated clicks then
    // keep moving the same jobs.
    tree->clearSelection();
    for (QTreeWidgetItem* item : std::as_const(selected))
        item->setSelected(true);
    setItemChangeTracking(true);
    // The job list is rebuilt in row order, because the file is written from the list. A job
    // without a row would drop out here.
    QList<VRenderQueueJob> ordered;
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const qsizetype index = indexOf(keyOf(tree->topLevelItem(row)));
        if (index >= 0)
            ordered.append(queue[index]);
    }
    queue = ordered;
    writeQueueFile();
}

// Deletes jobs together with their scene files, after asking, with No as the default button.
void VRenderQueueTab::deleteAction()
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    if (selected.isEmpty())
        return;
    if (VPromptService::question(tr("Are you sure you want to delete the selected jobs?"),
                                 VPromptService::Yes | VPromptService::No, VPromptService::No, this,
                                 tr("Delete job?")) != VPromptService::Yes)
        return;
    const QString folder = services->queueFolder();
    for (QTreeWidgetItem* item : selected) {
        // Read before the item is deleted, as the key lives in the item.
        const QString file = keyOf(item);
        // Only a job scene of the queue folder is the queue's to delete; a key naming anything
        // else (a hand-edited "q.xml") leaves that file alone.
        if (VRenderQueueFile::isInsideFolder(file, folder) && QFileInfo::exists(file) &&
            !QFile::remove(file)) {
            VPromptService::critical(
                tr("Failed to delete file.\nPlease make sure there is write permissions to\n%1").arg(folder),
                this, tr("Failed to delete"));
        }
        const qsizetype index = indexOf(file);
        if (index >= 0)
            queue.removeAt(index);
        // Deleting the item also takes its row out of the tree. The loop runs over a copy of the
        // selection, so this does not disturb it.
        delete item;
    }
    writeQueueFile();
}

// Takes the jobs off the list without asking and leaves their scene files on disk, unlike
// deleteAction. Scenes in the queue folder can then go with the clean-up in showEvent.
void VRenderQueueTab::removeSelected()
{
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    for (QTreeWidgetItem* item : selected) {
        const qsizetype index = indexOf(keyOf(item));
        if (index >= 0)
            queue.removeAt(index);
        delete item;
    }
    writeQueueFile();
}

// Each show reads the folder again, so jobs handed over while the page was hidden appear now.
void VRenderQueueTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A hand-over list left behind is taken over rather than thrown away with its jobs.
    // Job scenes are cleaned up only after a whole read: a job the list lost must keep its scene.
    if (reload(true) && !services->queueFolder().isEmpty())
        VRenderQueueFile::removeOrphanedJobScenes(services->queueFolder(), queue);
}

void VRenderQueueTab::showToolTip(QTreeWidgetItem* item)
{
    // The old tip goes first, so at most one exists; a null item therefore just hides it.
    hideToolTip();
    const QString file = item ? keyOf(item) : QString();
    if (file.isEmpty())
        return;
    tip = new QWidget(this, Qt::ToolTip);
    auto* layout = new QVBoxLayout(tip);
    layout->setContentsMargins(0, 0, 0, 0);
    VPixmapCache* cache = services->pixmapCache();
    const QPixmap icon = cache ? cache->pixmap(file) : QPixmap();
    if (!icon.isNull()) {
        auto* picture = new QLabel(tip);
        picture->setPixmap(icon);
        layout->addWidget(picture, 0, Qt::AlignHCenter);
    }
    // The label shows rich text, so characters such as "<" in a file name have to be escaped.
    auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(QFileInfo(file).fileName().toHtmlEscaped()), tip);
    layout->addWidget(name, 0, Qt::AlignHCenter);
    auto* modified = new QLabel(
        tr("Last modified") + tr(": %1").arg(QFileInfo(file).lastModified().toString(Qt::TextDate)), tip);
    layout->addWidget(modified, 0, Qt::AlignHCenter);
    const QRect rect = tree->visualItemRect(item);
    // Centred, one row height below the row's lower edge: for a row from 20 to 39 and 0 to 99
    // across, x is 49 and y is 2 * 39 - 20 + 1 = 59.
    const QPoint below((rect.left() + rect.right()) / 2, 2 * rect.bottom() - rect.top() + 1);
    // The row's rectangle is relative to the viewport, while the tip is a window of its own and is
    // placed in screen coordinates.
    tip->move(tree->viewport()->mapToGlobal(below));
    tip->show();
}

void VRenderQueueTab::hideToolTip()
{
    if (!tip)
        return;
    tip->close();
    // Deleted only once control is back in the event loop, so events still under way for the tip
    // can finish. Clearing the pointer makes a second call do nothing.
    tip->deleteLater();
    tip = nullptr;
}
