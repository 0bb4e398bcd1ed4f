/*
 * Keeps two presentations of the same materials, an icon list and a tree, in step with a model and
 * shows one of them at a time. The model's signals arrive in materialUpdated, materialRenamed and
 * materialDeleted, which look up the pair of items by material id in a shared map. Refills are put
 * off through refreshTimer and happen only while the view is visible. A selection made in one
 * presentation is mirrored into the other by name, and that name also lets a selection survive
 * refreshAll. The mode bar, the slider and the list's own resizing all set the icon size through
 * applyIconSize.
 */
#include "VProjectMaterialView.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VInprojectMaterials.h"
#include "VIntegerSlider.h"
#include "VProjectMaterialList.h"
#include "VProjectMaterialModel.h"
#include "VProjectMaterialTreeWidget.h"
#include "VRealtimeContext.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidgetItem>
#include <QProgressDialog>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

constexpr int kMinIconSize = 16;
constexpr int kMaxIconSize = 128;
constexpr int kListIconSize = 32;
constexpr int kIconModeSize = 64;

QToolButton* raisedIconButton(const QIcon& icon, const QString& toolTip = {})
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("FlatButton"));
    button->setAutoRaise(true);
    button->setIcon(icon);
    button->setToolTip(toolTip);
    return button;
}

// The hover picture is registered for the unchecked state only, so the checked state has just its
// active picture.
QIcon toggleIcon(const char* inactive, const char* active, const char* hover)
{
    QIcon icon;
    icon.addFile(QLatin1String(inactive), {}, QIcon::Normal, QIcon::Off);
    icon.addFile(QLatin1String(active), {}, QIcon::Normal, QIcon::On);
    icon.addFile(QLatin1String(hover), {}, QIcon::Active, QIcon::Off);
    return icon;
}

// Meant for buttons that are not checkable: no picture is given for the On state.
QIcon hoverIcon(const char* inactive, const char* hover)
{
    QIcon icon;
    icon.addFile(QLatin1String(inactive), {}, QIcon::Normal, QIcon::Off);
    icon.addFile(QLatin1String(hover), {}, QIcon::Active, QIcon::Off);
    return icon;
}

} // namespace

VProjectMaterialView::VProjectMaterialView(VProjectMaterialModel* materialModel)
    : context(VContext::instance()), model(materialModel)
{
    iconList = new VProjectMaterialList;
    tree = new VProjectMaterialTreeWidget;
    stack = new QStackedWidget;
    stack->addWidget(iconList);
    stack->addWidget(tree);
    const VConfigurationContext* configuration = context->configuration();
    const int stored = configuration ? configuration->inprojectIconSize : kIconModeSize;
    iconList->setIconSize(QSize(stored, stored));
    // Must be set before createModeBar runs, because the slider made there is handed the address
    // of iconSize.
    iconSize = iconList->iconSize().height();

    // Without a model the view still builds its widgets but stays unfilled; later uses of model
    // test it again, as the pointer becomes null when the model is destroyed.
    if (model) {
        model->registerView(this);
        connect(model, &VProjectMaterialModel::openProgress, this, &VProjectMaterialView::openProgress);
        connect(model, &VProjectMaterialModel::closeProgress, this, &VProjectMaterialView::closeProgress);
        connect(model, &VProjectMaterialModel::materialUpdated, this, &VProjectMaterialView::materialUpdated);
        connect(model, &VProjectMaterialModel::refreshView, this, &VProjectMaterialView::refreshView);
        connect(model, &VProjectMaterialModel::materialRenamed, this, &VProjectMaterialView::materialRenamed);
        connect(model, &VProjectMaterialModel::materialDeleted, this, &VProjectMaterialView::materialDeleted);
        connect(model, &VProjectMaterialModel::promptToViewInprojectMaterials, this,
                &VProjectMaterialView::promptMaxInprojectMaterials);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    layout->addWidget(createModeBar());

    // itemDoubleClicked has one overload for list items and one for tree items, so each connection
    // has to name the one it wants.
    connect(iconList, &VProjectMaterialList::doubleClickItem, this,
            qOverload<QListWidgetItem*>(&VProjectMaterialView::itemDoubleClicked));
    connect(iconList, &VProjectMaterialList::replaceMaterial, this, &VProjectMaterialView::replaceMaterial);
    connect(iconList, &VProjectMaterialList::replaceColor, this, &VProjectMaterialView::replaceColor);
    connect(iconList, qOverload<int>(&VProjectMaterialList::resize), this,
            &VProjectMaterialView::iconListResize);
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            qOverload<QTreeWidgetItem*, int>(&VProjectMaterialView::itemDoubleClicked));
    connect(tree, &VProjectMaterialTreeWidget::replaceMaterial, this, &VProjectMaterialView::replaceMaterial);
    connect(tree, &VProjectMaterialTreeWidget::replaceColor, this, &VProjectMaterialView::replaceColor);
    connectSelection(true);
    connectItemChanged(true);
    connect(&refreshTimer, &QTimer::timeout, this, &VProjectMaterialView::refreshAllTimerEvent);

    // Choosing the mode comes last: both mode methods use the slider, the zoom buttons and the
    // button group, which exist only after createModeBar.
    if (configuration && configuration->inprojectListMode)
        setListMode();
    else
        setIconMode();
}

QWidget* VProjectMaterialView::createModeBar()
{
    auto* bar = new QWidget;
    bar->setFixedHeight(20);
    auto* row = new QHBoxLayout(bar);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    QToolButton* listButton = raisedIconButton(toggleIcon(":/ui/library/list_toggle_icon_inactive.png",
                                                          ":/ui/library/list_toggle_icon_active.png",
                                                          ":/ui/library/list_toggle_icon_hover.png"),
                                               tr("List view"));
    QToolButton* iconButton = raisedIconButton(toggleIcon(":/ui/library/thumbnail_toggle_icon_inactive.png",
                                                          ":/ui/library/thumbnail_toggle_icon_active.png",
                                                          ":/ui/library/thumbnail_toggle_icon_hover.png"),
                                               tr("Icon view"));
    listButton->setCheckable(true);
    iconButton->setCheckable(true);
    modeButtons = new QButtonGroup(this);
    modeButtons->setExclusive(true);
    // The ids 0 for list and 1 for icons are what setListMode and setIconMode use to find the
    // button to check.
    modeButtons->addButton(listButton, 0);
    modeButtons->addButton(iconButton, 1);
    zoomOutButton = raisedIconButton(hoverIcon(":ui/timeline/animation_zoom_out_icon_inactive.png",
                                               ":ui/timeline/animation_zoom_out_icon_hover.png"));
    zoomInButton = raisedIconButton(hoverIcon(":ui/timeline/animation_zoom_in_icon_inactive.png",
                                              ":ui/timeline/animation_zoom_in_icon_hover.png"));
    iconSizeSlider = new VIntegerSlider(this, kMinIconSize, kMaxIconSize, &iconSize);
    iconSizeSlider->setSingleStep(16);

    row->addWidget(listButton);
    row->addWidget(iconButton);
    row->addSpacing(12);
    row->addWidget(zoomOutButton);
    row->addSpacing(4);
    row->addWidget(iconSizeSlider, 1);
    row->addSpacing(4);
    row->addWidget(zoomInButton);

    connect(iconSizeSlider, &VIntegerSlider::valueChanged, this, &VProjectMaterialView::iconSizeUpdated);
    // The zoom buttons do not touch the icon size themselves. They step the slider, whose
    // valueChanged then leads to iconSizeUpdated.
    connect(zoomOutButton, &QToolButton::clicked, iconSizeSlider, &VIntegerSlider::singleStepDecrease);
    connect(zoomInButton, &QToolButton::clicked, iconSizeSlider, &VIntegerSlider::singleStepIncrease);
    // Connected to clicked, which setChecked does not emit, so the mode methods can check their
    // own button without being called again.
    connect(listButton, &QToolButton::clicked, this, &VProjectMaterialView::setListMode);
    connect(iconButton, &QToolButton::clicked, this, &VProjectMaterialView::setIconMode);
    return bar;
}

// ---------------------------------------------------------------- modes and icon size

void VProjectMaterialView::storeIconSize(int size)
{
    // Without a configuration the size is simply not remembered.
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::inprojectIconSize, size);
}

// Stores the size and resizes the list's icons, but leaves iconSize and the slider alone; callers
// that change the size from elsewhere update those two themselves.
void VProjectMaterialView::applyIconSize(int size)
{
    storeIconSize(size);
    iconList->setIconSize(QSize(size, size));
}

void VProjectMaterialView::iconSizeUpdated(int val)
{
    applyIconSize(val);
}

// Adds a sixteenth of val, in whole pixels, to the list's current icon height and clamps the sum
// to 16..128. With icons at 64, a val of 120 gives 71 and -120 gives 57, while values between -15
// and 15 change nothing.
void VProjectMaterialView::iconListResize(int val)
{
    iconSize = std::clamp(val / 16 + iconList->iconSize().height(), kMinIconSize, kMaxIconSize);
    // The slider works on iconSize through a pointer, so the new value is written before the
    // slider is told to update.
    iconSizeSlider->updateValue();
    applyIconSize(iconSize);
}

// Fixes the icons at 32 and disables the size controls. It does not write iconSize, so the
// slider's own value is not replaced by 32. The list is switched too, even though the tree is what
// gets shown while treeInListMode is set.
void VProjectMaterialView::setListMode()
{
    iconList->setListMode();
    // The change of layout can stop the list's viewport taking drops, so they are turned on again
    // right after it.
    iconList->acceptDropsOnItems();
    applyIconSize(kListIconSize);
    modeButtons->button(0)->setChecked(true);
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::inprojectListMode, true);
    stack->setCurrentWidget(treeInListMode ? static_cast<QWidget*>(tree) : iconList);
    // The button is a child of the stack, and the page just made current is raised above its
    // siblings, so the button has to be brought back to the front.
    if (viewAllButton)
        viewAllButton->raise();
    iconSizeSlider->setEnabled(false);
    zoomOutButton->setEnabled(false);
    zoomInButton->setEnabled(false);
}

// Returns to 64 pixels whatever size was in use before, and here iconSize and the slider follow,
// since the size controls are enabled again.
void VProjectMaterialView::setIconMode()
{
    iconList->setIconMode();
    iconList->acceptDropsOnItems();
    applyIconSize(kIconModeSize);
    iconSize = kIconModeSize;
    iconSizeSlider->updateValue();
    modeButtons->button(1)->setChecked(true);
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::inprojectListMode, false);
    stack->setCurrentWidget(iconList);
    if (viewAllButton)
        viewAllButton->raise();
    iconSizeSlider->setEnabled(true);
    zoomOutButton->setEnabled(true);
    zoomInButton->setEnabled(true);
}

// ---------------------------------------------------------------- rebuilding

void VProjectMaterialView::clearItems()
{
    // Clearing the widgets deletes their items, so the map of raw pointers must be emptied along
    // with them; a later materialUpdated would otherwise write to deleted items.
    iconList->clear();
    tree->clear();
    items.clear();
}

void VProjectMaterialView::refreshAll()
{
    // Clearing a presentation that has a selection signals a change to no selection, which empties
    // selectedName. The name is therefore kept aside and put back, so that materialUpdated can
    // select the material again when it arrives.
    const QString keep = selectedName;
    clearItems();
    selectedName = keep;
    if (model)
        model->refreshMaterials(this, false);
}

void VProjectMaterialView::refreshView()
{
    // Starting a running timer restarts it, so a burst of requests ends in one refill 100 ms after
    // the last. A hidden view ignores the request; showEvent asks the model whether a refill is
    // needed.
    if (isVisible())
        refreshTimer.start(100);
}

void VProjectMaterialView::refreshAllTimerEvent()
{
    // The timer repeats unless stopped, so without this the view would be refilled at the same
    // interval again and again. Visibility is tested once more because it can change while the
    // timer runs.
    refreshTimer.stop();
    if (isVisible())
        refreshAll();
}

void VProjectMaterialView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // During shutdown the items are dropped and no refill is scheduled.
    if (context->quitting()) {
        clearItems();
        return;
    }
    // A view with no width is not filled yet; resizeEvent makes the same check once it gets some.
    // The old items go at once and the refill follows after 500 ms.
    if (width() > 0 && model && model->viewNeedsRefresh(this)) {
        clearItems();
        refreshTimer.start(500);
    }
}

void VProjectMaterialView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Each further resize restarts the 500 ms, so dragging a window edge leads to one refill after
    // the movement pauses rather than one per step.
    if (width() > 0 && isVisible() && model && model->viewNeedsRefresh(this)) {
        clearItems();
        refreshTimer.start(500);
    }
    centreViewAllButton();
}

void VProjectMaterialView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stops a pending refill as well as rendering under way, so a hidden view causes no further
    // work of either kind.
    refreshTimer.stop();
    if (model)
        model->stopRendering(this);
}

// Both items must exist. The selection signals stay connected here, so clearing may empty
// selectedName for a moment; selecting the item then sets it again from the item's text.
void VProjectMaterialView::selectItems(QListWidgetItem* listItem, QTreeWidgetItem* treeItem)
{
    iconList->clearSelection();
    tree->clearSelection();
    listItem->setSelected(true);
    treeItem->setSelected(true);
    iconList->scrollToItem(listItem);
    tree->scrollToItem(treeItem);
}

// Adds the material on its first arrival and updates its two items afterwards. A null px means
// there is no new picture: for a known id the name is then read again, while with a picture only
// the icons change.
void VProjectMaterialView::materialUpdated(int id, QPixmap* px)
{
    // A material arriving means the fill is going ahead, so the offer to view all is withdrawn.
    // The pointer is cleared at once because deletion waits for the event loop.
    if (viewAllButton) {
        viewAllButton->hide();
        viewAllButton->deleteLater();
        viewAllButton = nullptr;
    }
    auto found = items.find(id);
    if (found != items.end()) {
        auto [listItem, treeItem] = found.value();
        if (px) {
            listItem->setIcon(QIcon(*px));
            treeItem->setIcon(0, QIcon(*px));
        } else if (const std::optional<QString> name = VInprojectMaterials::materialName(context, id)) {
            listItem->setText(*name);
            treeItem->setText(0, *name);
        }
        // selectedName is set only while exactly one item is selected, so an update arriving
        // during a multiple selection does not collapse it to one item.
        if (!selectedName.isEmpty() && listItem->text() == selectedName)
            selectItems(listItem, treeItem);
        return;
    }
    if (!context->realtimeApi())
        return;
    const std::optional<QString> name = VInprojectMaterials::materialName(context, id);
    if (!name) {
        qWarning().noquote() << QStringLiteral("Project material with id %1 not found").arg(id);
        return;
    }
    auto* listItem = new QListWidgetItem(*name);
    listItem->setData(Qt::UserRole, id);
    // The tree item gets its text and id before it joins the tree: it then emits no itemChanged
    // for them, and the sorted tree can place it by its name.
    auto* treeItem = new QTreeWidgetItem;
    treeItem->setText(0, *name);
    treeItem->setData(0, Qt::UserRole, id);
    if (px) {
        listItem->setIcon(QIcon(*px));
        treeItem->setIcon(0, QIcon(*px));
    }
    iconList->addItem(listItem);
    tree->addTopLevelItem(treeItem);
    items.insert(id, {listItem, treeItem});
    if (!selectedName.isEmpty() && *name == selectedName)
        selectItems(listItem, treeItem);
    updateAnimations(id);
}

// An id without items is ignored, because the material may not have been filled in here. The tree
// is sorted, so the new text can move the item, but the stored pointer stays valid.
void VProjectMaterialView::materialRenamed(int mat_id, const QString& newName)
{
    const auto found = items.constFind(mat_id);
    if (found == items.cend())
        return;
    found->first->setText(newName);
    found->second->setText(0, newName);
}

void VProjectMaterialView::materialDeleted(int mat_id)
{
    const auto found = items.find(mat_id);
    if (found == items.end())
        return;
    // Deleting an item also takes it out of its widget, and a tree item takes its children along.
    // The map entry must go too, or it would keep dangling pointers.
    delete found->first;
    delete found->second;
    items.erase(found);
}

void VProjectMaterialView::renderItems(QList<int> ids)
{
    // Going through a set drops repeated ids: 4, 4, 7 asks for two thumbnails.
    if (model)
        model->renderThumbnails(QSet<int>(ids.begin(), ids.end()));
}

// ---------------------------------------------------------------- holding back large fills

void VProjectMaterialView::centreViewAllButton()
{
    // Centres the button horizontally 20 pixels below the top of the stack: a stack 400 wide and a
    // button 120 wide give x 140.
    if (viewAllButton)
        viewAllButton->move((stack->width() - viewAllButton->width()) / 2, 20);
}

void VProjectMaterialView::promptMaxInprojectMaterials(int nMaterials)
{
    const QString text = tr("View all %1 materials").arg(nMaterials);
    // A repeated prompt only changes the count on the existing button, so buttons do not pile up.
    if (viewAllButton) {
        viewAllButton->setText(text);
        viewAllButton->adjustSize();
        return;
    }
    viewAllButton = new QPushButton(text, stack);
    viewAllButton->move(10, 10);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    viewAllButton->show();
    viewAllButton->raise();
    connect(viewAllButton, &QPushButton::clicked, this, &VProjectMaterialView::viewAllInprojectMaterials);
    // The size has to be settled first, since centring uses the button's width.
    viewAllButton->adjustSize();
    centreViewAllButton();
}

void VProjectMaterialView::viewAllInprojectMaterials()
{
    if (viewAllButton) {
        // The button may be the sender still inside its click: it goes once that returns.
        viewAllButton->hide();
        viewAllButton->deleteLater();
        viewAllButton = nullptr;
    }
    // Lets the hidden button disappear from the screen before the fill starts. User input is held
    // back so that no click or key is handled in between.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Asked after the events have run, since handling them may have changed the model or the need
    // for a refill. The flag is true here, where refreshAll passes false.
    if (model && model->viewNeedsRefresh(this)) {
        clearItems();
        model->refreshMaterials(this, true);
    }
}

// ---------------------------------------------------------------- progress

void VProjectMaterialView::openProgress(int nitems)
{
    if (!progressDialog)
        progressDialog = new QProgressDialog(this);
    // As a plain widget the dialog sits inside the view instead of in a window of its own; hence
    // the filled background and the position in view coordinates. Changing the flags hides it, so
    // show has to come later.
    progressDialog->setWindowFlags(Qt::Widget);
    progressDialog->setAutoFillBackground(true);
    progressDialog->setCancelButton(nullptr);
    progressDialog->setLabelText(tr("Rendering material spheres"));
    progressDialog->setValue(0);
    progressDialog->setRange(0, nitems);
    progressDialog->move((width() - progressDialog->width()) / 2, 30);
    progressDialog->show();
    // The dialog is reused when progress opens again before it was closed. The unique connection
    // then keeps setValue from being called twice for one progress signal.
    if (model)
        connect(model, &VProjectMaterialModel::progress, progressDialog, &QProgressDialog::setValue,
                Qt::UniqueConnection);
    // Gets the dialog painted before control returns to the caller, again without taking user
    // input.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void VProjectMaterialView::closeProgress()
{
    if (!progressDialog)
        return;
    progressDialog->close();
    // Deleting the dialog also ends its connection to the model, and the null pointer makes the
    // next openProgress build a new one.
    delete progressDialog;
    progressDialog = nullptr;
}

// ---------------------------------------------------------------- selection

void VProjectMaterialView::connectSelection(bool on)
{
    // Calls must alternate between on and off: connecting twice would run itemSelectionChanged
    // twice for one change.
    if (on) {
        connect(iconList, &QListWidget::itemSelectionChanged, this,
                &VProjectMaterialView::itemSelectionChanged);
        connect(tree, &QTreeWidget::itemSelectionChanged, this, &VProjectMaterialView::itemSelectionChanged);
    } else {
        disconnect(iconList, &QListWidget::itemSelectionChanged, this,
                   &VProjectMaterialView::itemSelectionChanged);
        disconnect(tree, &QTreeWidget::itemSelectionChanged, this,
                   &VProjectMaterialView::itemSelectionChanged);
    }
}

// Mirrors a single selection into the other presentation, matching by exact, case-sensitive name.
// If two materials there share the name, or none has it, that side keeps its selection. Selecting
// several items, or none, clears selectedName and leaves the other side as it was.
void VProjectMaterialView::itemSelectionChanged()
{
    // Read before disconnecting, because Qt does not guarantee sender() once the slot is cut off
    // from the signal.
    const QObject* source = sender();
    // Setting the selection on the other side emits its own change signal, which would come back
    // here and start mirroring in the opposite direction.
    connectSelection(false);
    if (source == iconList) {
        const QList<QListWidgetItem*> selected = iconList->selectedItems();
        if (selected.size() == 1) {
            selectedName = selected.first()->text();
            const QList<QTreeWidgetItem*> matches =
                tree->findItems(selectedName, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (matches.size() == 1 && !matches.first()->parent()) {
                tree->clearSelection();
                matches.first()->setSelected(true);
                tree->scrollToItem(matches.first());
            }
        } else {
            selectedName.clear();
        }
    } else if (source == tree) {
        const QList<QTreeWidgetItem*> selected = tree->selectedItems();
        if (selected.size() == 1) {
            selectedName = selected.first()->text(0);
            const QList<QListWidgetItem*> matches =
                iconList->findItems(selectedName, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (matches.size() == 1) {
                iconList->clearSelection();
                matches.first()->setSelected(true);
                iconList->scrollToItem(matches.first());
            }
        } else {
            selectedName.clear();
        }
    }
    connectSelection(true);
}

QList<int> VProjectMaterialView::selectedMaterialIds() const
{
    QList<int> ids;
    if (stack->currentWidget() == tree) {
        for (const QTreeWidgetItem* item : tree->selectedItems()) {
            const QVariant id = item->data(0, Qt::UserRole);
            // The type is tested because toInt gives 0 for missing data, which would pass for a
            // real material id.
            if (id.typeId() == QMetaType::Int)
                ids << id.toInt();
        }
    } else {
        for (const QListWidgetItem* item : iconList->selectedItems()) {
            const QVariant id = item->data(Qt::UserRole);
            if (id.typeId() == QMetaType::Int)
                ids << id.toInt();
        }
    }
    return ids;
}

// ---------------------------------------------------------------- opening

void VProjectMaterialView::itemDoubleClicked(QListWidgetItem* item)
{
    VRealtimeContext* realtime = context->realtime();
    // A null item gives an invalid variant, which fails the type test below, so nothing is opened.
    const QVariant id = item ? item->data(Qt::UserRole) : QVariant();
    if (realtime && id.typeId() == QMetaType::Int)
        realtime->requestEditMaterial(id.toInt(), -1);
}

// The column does not matter: the id is read from column 0, and an item without an int there opens
// nothing.
void VProjectMaterialView::itemDoubleClicked(QTreeWidgetItem* item, int)
{
    VRealtimeContext* realtime = context->realtime();
    const QVariant id = item ? item->data(0, Qt::UserRole) : QVariant();
    if (realtime && id.typeId() == QMetaType::Int)
        realtime->requestEditMaterial(id.toInt(), -1);
}
