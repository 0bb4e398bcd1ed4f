#include "VLibraryPage.h"

#include "LibraryUpdateThread.h"
#include "VFolderTreeWidget.h"
#include "VGuiHelpers.h"
#include "VIntegerSlider.h"
#include "VLibraryFolder.h"
#include "VLibraryListDelegate.h"
#include "VLibraryListWidget.h"
#include "VLibraryPageKind.h"
#include "VSearchLineEdit.h"
#include "VToolBar.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QSettings>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

constexpr int kLoadEvent = QEvent::User;

QToolButton* flatIconButton(const QIcon& icon, const QString& tip)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("FlatButton"));
    button->setIcon(icon);
    button->setToolTip(tip);
    return button;
}

QIcon toggleIcon(const QString& inactive, const QString& active, const QString& hover)
{
    QIcon icon;
    icon.addFile(inactive, {}, QIcon::Normal, QIcon::Off);
    icon.addFile(active, {}, QIcon::Normal, QIcon::On);
    icon.addFile(hover, {}, QIcon::Active, QIcon::Off);
    return icon;
}

QString rowText(VAbstractLibraryItem* item)
{
    return QFileInfo(item->name()).baseName();
}

} // namespace

VLibraryPage::VLibraryPage(VAbstractLibrary* lib, const QString& singleMimeType, const QString& multiMimeType,
                           float thumbnailAspect, int pageKind)
    : library(lib), kind(pageKind), aspect(thumbnailAspect)
{
    auto* toolBar = new VToolBar(true);
    toolBar->setIconSize(QSize(20, 20));
    buildToolBar(toolBar);

    folderTree = new VFolderTreeWidget(library, singleMimeType, multiMimeType, kind);

    auto* listContainer = new QWidget;
    auto* listLayout = new QVBoxLayout(listContainer);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listWidget = new VLibraryListWidget(this, singleMimeType, multiMimeType);
    listWidget->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listWidget->setItemDelegate(new VLibraryListDelegate(listWidget, library));
    listWidget->setInPlaceRename(true);
    auto* deleteAction = new QAction(listWidget);
    deleteAction->setShortcut(QKeySequence::Delete);
    deleteAction->setShortcutContext(Qt::WidgetShortcut);
    listWidget->addAction(deleteAction);
    connect(deleteAction, &QAction::triggered, this, &VLibraryPage::deleteItems);
    iconHeight = listWidget->iconSize().height();
    slider = new VIntegerSlider(this, 16, 128, &iconHeight);
    slider->setSingleStep(16);
    connect(slider, &QSlider::valueChanged, this, &VLibraryPage::onIconSize);
    listLayout->addWidget(listWidget);
    listLayout->addWidget(buildViewBar());

    splitter = new QSplitter(Qt::Vertical);
    splitter->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(folderTree);
    splitter->addWidget(listContainer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(toolBar);
    layout->addWidget(splitter);

    setDefaultHooks();
    connectLibrary();
    connectDrops();
    sortAscending();
    registerForCloudObjects();
}

VLibraryPage::~VLibraryPage()
{
    unregisterFromCloudObjects();
    stopUpdateThread();
    delete settingsMenu;
    // The list is hidden and destroyed after this part is gone: its signals must not reach it.
    if (listWidget)
        disconnect(listWidget, nullptr, this, nullptr);
}

void VLibraryPage::buildToolBar(QWidget* bar)
{
    auto* toolBar = static_cast<VToolBar*>(bar);
    search = new VSearchLineEdit;
    toolBar->addWidget(search);
    settingsMenu = new QMenu;
    settingsMenu->addAction(tr("Refresh"), this, &VLibraryPage::refreshClicked);
    settingsMenu->addSeparator();
    settingsMenu->addAction(tr("Import"), this, &VLibraryPage::importClicked);
    settingsMenu->addAction(tr("Export"), this, &VLibraryPage::exportClicked);
    settingsMenu->addSeparator();
    settingsMenu->addAction(tr("Upload"), this, &VLibraryPage::onUploadClicked);
    QToolButton* settings = flatIconButton(iconFromFiles(":ui/library/settings_dropdown_icon_inactive.png",
                                                         ":ui/library/settings_dropdown_icon_hover.png"),
                                           QString());
    settings->setPopupMode(QToolButton::InstantPopup);
    settings->setMenu(settingsMenu);
    toolBar->addWidget(settings);
}

QWidget* VLibraryPage::buildViewBar()
{
    auto* bar = new QWidget;
    bar->setFixedHeight(20);
    auto* layout = new QHBoxLayout(bar);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    viewModes = new QButtonGroup(this);
    viewModes->setExclusive(true);
    QToolButton* listButton = flatIconButton(toggleIcon(":/ui/library/list_toggle_icon_inactive.png",
                                                        ":/ui/library/list_toggle_icon_active.png",
                                                        ":/ui/library/list_toggle_icon_hover.png"),
                                             tr("List view"));
    QToolButton* iconButton = flatIconButton(toggleIcon(":/ui/library/thumbnail_toggle_icon_inactive.png",
                                                        ":/ui/library/thumbnail_toggle_icon_active.png",
                                                        ":/ui/library/thumbnail_toggle_icon_hover.png"),
                                             tr("Icon view"));
    for (QToolButton* button : {listButton, iconButton})
        button->setCheckable(true);
    viewModes->addButton(listButton, 0);
    viewModes->addButton(iconButton, 1);
    connect(listButton, &QToolButton::clicked, this, &VLibraryPage::setListMode);
    connect(iconButton, &QToolButton::clicked, this, &VLibraryPage::setIconMode);
    QToolButton* zoomOut = flatIconButton(iconFromFiles(":ui/timeline/animation_zoom_out_icon_inactive.png",
                                                        ":ui/timeline/animation_zoom_out_icon_hover.png"),
                                          QString());
    QToolButton* zoomIn = flatIconButton(iconFromFiles(":ui/timeline/animation_zoom_in_icon_inactive.png",
                                                       ":ui/timeline/animation_zoom_in_icon_hover.png"),
                                         QString());
    connect(zoomOut, &QToolButton::clicked, slider, &VIntegerSlider::singleStepDecrease);
    connect(zoomIn, &QToolButton::clicked, slider, &VIntegerSlider::singleStepIncrease);
    layout->addWidget(listButton);
    layout->addWidget(iconButton);
    layout->addSpacing(12);
    layout->addWidget(zoomOut);
    layout->addSpacing(4);
    layout->addWidget(slider, 1);
    layout->addSpacing(4);
    layout->addWidget(zoomIn);
    layout->addSpacing(12);
    auto* upload = new QToolButton;
    upload->setObjectName(QStringLiteral("UploadButton"));
    upload->setText(tr("Upload"));
    upload->setFixedHeight(16);
    connect(upload, &QToolButton::clicked, this, &VLibraryPage::onUploadClicked);
    layout->addWidget(upload);
    return bar;
}

void VLibraryPage::connectLibrary()
{
    connect(library, &VAbstractLibrary::updateImageList, this, &VLibraryPage::updateImageList);
    connect(library, &VAbstractLibrary::removeImages, this, &VLibraryPage::removeImages);
    connect(library, &VAbstractLibrary::showProgressDialog, this, &VLibraryPage::showProgressDialog);
    connect(library, &VAbstractLibrary::doneUpdating, this, &VLibraryPage::doneUpdating);
    connect(library, &VAbstractLibrary::initialized, this, &VLibraryPage::onLibraryInitialized);
    connect(splitter, &QSplitter::splitterMoved, this, &VLibraryPage::splitterMoved);
    connect(folderTree, &QTreeWidget::itemSelectionChanged, this, &VLibraryPage::folderChanged);
    connect(search, &QLineEdit::textChanged, this, &VLibraryPage::searchTextChanged);
    connect(folderTree, &VFolderTreeWidget::moveItemsTo, this, &VLibraryPage::moveItemsTo);
    connect(listWidget, qOverload<int>(&VIconListWidget::resize), this, &VLibraryPage::iconListResize);
    connect(listWidget, &VIconListWidget::showToolTip, this, &VLibraryPage::showMaterialToolTip);
    connect(listWidget, &VIconListWidget::hideToolTip, this, &VLibraryPage::hideMaterialToolTip);
    connect(listWidget, &VIconListWidget::doubleClickItem, this, &VLibraryPage::doubleClickItem);
    connect(folderTree, &VFolderTreeWidget::renderThumbnails, this,
            qOverload<>(&VLibraryPage::renderFolderThumbnails));
    connect(folderTree, &VFolderTreeWidget::dragEnter, this, &VLibraryPage::cloudDragEnter);
    connect(folderTree, &VFolderTreeWidget::drop, this, &VLibraryPage::cloudDrop);
    connect(listWidget, &VLibraryListWidget::dragEnter, this, &VLibraryPage::cloudDragEnter);
    connect(listWidget, &VLibraryListWidget::drop, this, &VLibraryPage::cloudDrop);
}

// ---------------------------------------------------------------- view

void VLibraryPage::onIconSize(int size)
{
    iconHeight = size;
    listWidget->setIconSize(QSize(int(float(size) * aspect), size));
    slider->updateValue();
    emit iconSizeUpdated(size);
}

void VLibraryPage::iconListResize(int delta)
{
    onIconSize(qBound(16, delta / 16 + listWidget->iconSize().height(), 128));
}

void VLibraryPage::setListMode()
{
    slider->setRange(16, 128);
    listWidget->setListMode();
    onIconSize(16);
    viewModes->button(0)->setChecked(true);
    emit listModeUpdated(true);
}

void VLibraryPage::setIconMode()
{
    slider->setRange(32, 128);
    listWidget->setIconMode();
    onIconSize(64);
    viewModes->button(1)->setChecked(true);
    emit listModeUpdated(false);
}

void VLibraryPage::setSplitterSizes(const QList<int>& sizes)
{
    splitter->setSizes(sizes);
}

void VLibraryPage::splitterMoved(int, int)
{
    emit splitterSizesUpdated(splitter->sizes());
}

void VLibraryPage::sortAscending()
{
    listWidget->sortItems(Qt::AscendingOrder);
    sortOrder = 0;
}

void VLibraryPage::sortDescending()
{
    listWidget->sortItems(Qt::DescendingOrder);
    sortOrder = 1;
}

// ---------------------------------------------------------------- filters

QString VLibraryPage::settingsKey() const
{
    return QStringLiteral("LastLibraryFolder_%1").arg(kind);
}

void VLibraryPage::folderChanged()
{
    {
        const QSignalBlocker quiet(search);
        search->clear();
    }
    const QList<QTreeWidgetItem*> selected = folderTree->selectedItems();
    if (selected.isEmpty())
        return;
    VLibraryFolder* folder = VFolderTreeWidget::folderOf(selected.front());
    if (!folder)
        return;
    QSettings().setValue(settingsKey(), folder->relativePath());
    for (int i = 0; i < listWidget->count(); ++i) {
        QListWidgetItem* row = listWidget->item(i);
        VAbstractLibraryItem* item = VLibraryListWidget::itemOf(row);
        row->setHidden(!(item && folder->contains(item->folder())));
    }
}

void VLibraryPage::searchTextChanged(const QString& text)
{
    if (text.isEmpty()) {
        if (folderTree->selectedItems().isEmpty()) {
            if (folderTree->topLevelItemCount() > 0)
                folderTree->topLevelItem(0)->setSelected(true);
            for (int i = 0; i < listWidget->count(); ++i)
                listWidget->item(i)->setHidden(false);
        } else {
            folderChanged();
        }
        return;
    }
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < listWidget->count(); ++i) {
        QListWidgetItem* row = listWidget->item(i);
        bool all = true;
        for (const QString& word : words)
            all = all && row->text().contains(word, Qt::CaseInsensitive);
        row->setHidden(!all);
    }
}

// ---------------------------------------------------------------- updates

void VLibraryPage::startUpdate(int mode, VLibraryFolder* folder)
{
    if (updateThread)
        return;
    listWidget->setEnabled(false);
    folderTree->setEnabled(false);
    progressPanel = new QProgressDialog(this, Qt::WindowFlags());
    progressPanel->setAutoFillBackground(true);
    progressPanel->setWindowTitle(tr("Updating Library"));
    progressPanel->setRange(0, 100);
    progressPanel->hide();
    progressPanel->setValue(0);
    progressPanel->setAutoClose(false);
    progressPanel->setAutoReset(false);
    if (kind == kMaterials)
        progressPanel->setCancelButton(nullptr);
    progressPanel->setFixedWidth(listWidget->width() - 20);
    progressPanel->move(listWidget->mapTo(this, QPoint(0, 0)) + QPoint(10, 10));
    progressConnection = connect(library, &VAbstractLibrary::updateProgressDialog, this,
                                 &VLibraryPage::updateProgressDialogDirect);
    connect(progressPanel, &QProgressDialog::canceled, library, &VAbstractLibrary::cancelUpdating);
    updateThread = new LibraryUpdateThread(mode, library, folder);
    updateThread->start(QThread::InheritPriority);
}

void VLibraryPage::stopUpdateThread()
{
    if (!updateThread)
        return;
    library->cancelUpdating();
    updateThread->wait();
    updateThread->deleteLater();
    updateThread = nullptr;
}

void VLibraryPage::showProgressDialog(int count)
{
    if (!progressPanel)
        return;
    progressPanel->show();
    progressPanel->setRange(0, count);
}

void VLibraryPage::updateProgressDialogDirect(QString text, int value)
{
    if (!progressPanel)
        return;
    progressPanel->setLabelText(text);
    progressPanel->setValue(value < 0 ? progressPanel->value() + 1 : value);
}

void VLibraryPage::updateProgressDialogProcessEvent(QString text, int value)
{
    updateProgressDialogDirect(text, value);
    QCoreApplication::processEvents();
}

void VLibraryPage::doneUpdating()
{
    if (progressPanel) {
        disconnect(progressConnection);
        progressPanel->close();
        progressPanel->deleteLater();
        progressPanel = nullptr;
    }
    listWidget->setEnabled(true);
    folderTree->setEnabled(true);
    disconnect(folderTree, &QTreeWidget::itemSelectionChanged, this, &VLibraryPage::folderChanged);
    folderTree->buildTree(nullptr);
    connect(folderTree, &QTreeWidget::itemSelectionChanged, this, &VLibraryPage::folderChanged);
    folderTree->selectFolderByPath(QSettings().value(settingsKey()).toString());
    folderChanged();
    if (updateThread) {
        updateThread->wait();
        updateThread->deleteLater();
        updateThread = nullptr;
    }
}

void VLibraryPage::refreshClicked()
{
    if (isBusy())
        return;
    QList<QTreeWidgetItem*> selected = folderTree->selectedItems();
    for (QTreeWidgetItem* row : selected) {
        VLibraryFolder* folder = VFolderTreeWidget::folderOf(row);
        if (folder && !QFileInfo::exists(folder->path())) {
            if (row->parent())
                selected.prepend(row->parent());
            break;
        }
    }
    VLibraryFolder* folder = selected.isEmpty() ? nullptr : VFolderTreeWidget::folderOf(selected.front());
    startUpdate(1, folder);
    folderTree->buildTree(folder);
}

void VLibraryPage::initializeData()
{
    listWidget->clear();
    folderTree->clear();
    startUpdate(0, nullptr);
}

void VLibraryPage::setRefreshWhenVisible()
{
    if (isVisible())
        startUpdate(1, nullptr);
    else
        refreshWhenVisible = true;
}

bool VLibraryPage::event(QEvent* e)
{
    if (e->type() == kLoadEvent) {
        initializeData();
        return true;
    }
    return cloudEvent(e) || QWidget::event(e);
}

void VLibraryPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (progressPanel)
        progressPanel->setFixedWidth(listWidget->width() - 20);
}

void VLibraryPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (library->isInitialized()) {
        if (!shownOnce || folderTree->topLevelItemCount() == 0) {
            refreshWhenVisible = true;
            shownOnce = true;
            folderTree->buildTree(nullptr);
        }
    } else if (!shownOnce) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kLoadEvent)));
        shownOnce = true;
    }
    if (refreshWhenVisible) {
        refreshWhenVisible = false;
        startUpdate(1, nullptr);
    }
}

// ---------------------------------------------------------------- list upkeep

void VLibraryPage::setRowFlags(QListWidgetItem* row, VAbstractLibraryItem* item)
{
    const bool readOnly = item->folder() && item->folder()->readOnly;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    if (!readOnly)
        flags |= Qt::ItemIsEditable;
    row->setFlags(flags);
}

void VLibraryPage::updateImageList(QList<VAbstractLibraryItem*> items)
{
    listWidget->setUpdatesEnabled(false);
    for (VAbstractLibraryItem* item : items) {
        if (item->sharedObject)
            continue; // a download's entry keeps its progress until the download ends
        QListWidgetItem* row = nullptr;
        for (int i = 0; i < listWidget->count() && !row; ++i)
            if (VLibraryListWidget::itemOf(listWidget->item(i)) == item)
                row = listWidget->item(i);
        if (row) {
            row->setIcon(item->pixmap());
            row->setText(rowText(item));
        } else {
            row = new QListWidgetItem(item->pixmap(), rowText(item));
            row->setData(Qt::UserRole, QVariant::fromValue<void*>(item));
            listWidget->addItem(row);
        }
        setRowFlags(row, item);
    }
    listWidget->setUpdatesEnabled(true);
}

void VLibraryPage::removeImages(QList<VAbstractLibraryItem*> items)
{
    for (int i = 0; i < listWidget->count() && !items.isEmpty();) {
        QListWidgetItem* row = listWidget->item(i);
        if (items.removeOne(VLibraryListWidget::itemOf(row))) {
            delete listWidget->takeItem(i);
            continue; // the next row moved up to i
        }
        ++i;
    }
}

void VLibraryPage::moveItemsTo(VLibraryFolder* folder, QStringList& keys)
{
    library->moveItems(folder, keys);
}

// ---------------------------------------------------------------- tool tip

void VLibraryPage::showMaterialToolTip(QListWidgetItem* row)
{
    delete toolTipFrame.data();
    VAbstractLibraryItem* item = VLibraryListWidget::itemOf(row);
    if (!item)
        return;
    auto* frame = new QFrame(this, Qt::ToolTip);
    frame->setFrameShape(QFrame::Box);
    frame->setBackgroundRole(QPalette::ToolTipBase);
    auto* layout = new QVBoxLayout(frame);
    const QPixmap picture = item->pixmap();
    if (!picture.isNull()) {
        auto* image = new QLabel;
        image->setPixmap(picture);
        layout->addWidget(image, 0, Qt::AlignHCenter);
    }
    auto* text = new QLabel(item->toolTip());
    text->setWordWrap(true);
    layout->addWidget(text, 0, Qt::AlignHCenter);
    frame->move(QCursor::pos() + QPoint(0, 20));
    frame->show();
    toolTipFrame = frame;
}

void VLibraryPage::hideMaterialToolTip()
{
    if (toolTipFrame)
        toolTipFrame->deleteLater();
    toolTipFrame = nullptr;
}
