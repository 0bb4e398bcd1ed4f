/*
 * Lets the user edit one material through a header (picture, name, type) and tabs built for its
 * shader type. editMaterial makes the material current in the manager, and rebuild then throws the
 * old header and tabs away and creates new ones from the manager's state. Edits in the panel, map
 * pages and type box arrive at parameterUpdated, which syncs the maps, commits to the manager and
 * asks the model for a new picture. Since rebuild deletes widgets, the pointers to them are null
 * whenever the current material has no such part, and the methods test them before use.
 */
#include "VMaterialEditPage.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDecoratedTabWidget.h"
#include "VEqualSizeTabBar.h"
#include "VMaterialLabelPage.h"
#include "VMaterialMapPage.h"
#include "VMaterialPropertiesWidget.h"
#include "VNode.h"
#include "VPixmapLabel.h"
#include "VProjectMaterialModel.h"
#include "VProjectMaterialView.h"
#include "VPromptService.h"
#include "VRealtimeContext.h"
#include "VRenderContext.h"
#include "VSceneTreeModel.h"
#include "VTextureButton.h"
#include "VTextureMapInputWidget.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

const char* const kEditPageSplitterKey = "VMaterialEditPage.splitter";

// The area takes ownership of the widget. The widget follows the area's width, so only vertical
// scrolling is offered.
QScrollArea* scrolled(QWidget* widget)
{
    auto* area = new QScrollArea;
    area->setWidget(widget);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setFrameStyle(0);
    return area;
}

} // namespace

VMaterialEditPage::VMaterialEditPage(VProjectMaterialModel* materialModel, QWidget* parent)
    : QWidget(parent), context(VContext::instance()), model(materialModel)
{
    // The context must exist by now, because it is used here without a test. The realtime context,
    // the render context and the model may each be null; the page then goes without their signals.
    rebuild();
    if (VRealtimeContext* realtime = context->realtime()) {
        connect(realtime, &VRealtimeContext::editMaterial, this, &VMaterialEditPage::editMaterial);
        connect(realtime, &VRealtimeContext::updateEditMaterial, this,
                &VMaterialEditPage::updateEditMaterial);
    }
    if (VRenderContext* render = context->renderContext())
        connect(render, &VRenderContext::apiInitialized, this, &VMaterialEditPage::initRTApi);
    if (model) {
        connect(model, &VProjectMaterialModel::materialUpdated, this, &VMaterialEditPage::materialUpdated);
        connect(model, &VProjectMaterialModel::materialRenamed, this, &VMaterialEditPage::materialRenamed);
    }
}

VMaterialEditPage::~VMaterialEditPage()
{
    // The pane sizes are written when the page goes away and read back by the first rebuild of the
    // next page.
    if (splitter)
        QSettings().setValue(QLatin1String(kEditPageSplitterKey), splitter->saveState());
}

// ---------------------------------------------------------------- building

void VMaterialEditPage::loadMaterialTypes()
{
    materialTypes = material_type_table();
}

// Replaces header and tabs with ones that match manager and materialId, so callers set both before
// calling. The splitter and the project material view are made on the first call and survive later
// ones; only the upper pane is exchanged.
void VMaterialEditPage::rebuild()
{
    setUpdatesEnabled(false);
    loadMaterialTypes();
    // Hiding a line edit that has the focus makes it emit editingFinished. Disconnected first, it
    // cannot start saveMaterialName in the middle of the teardown.
    connectNameEdit(false);
    if (contentWidget) {
        contentWidget->hide();
        delete contentWidget;
    }
    // These widgets were children of the deleted content. They must read as null from here on,
    // because the new material may not create all of them again: a type without textures leaves
    // mapStack and all four slots null.
    contentWidget = nullptr;
    labelPage = nullptr;
    nameEdit = nullptr;
    typeCombo = nullptr;
    thumbnail = nullptr;
    parameterPanel = nullptr;
    tabWidget = nullptr;
    mapStack = nullptr;
    for (int slot = 0; slot < 4; ++slot) {
        pages[slot] = nullptr;
        buttons[slot] = nullptr;
    }
    headerWidget = createHeader();
    tabsWidget = createTabs();
    contentWidget = new QWidget;
    auto* contentLayout = new QVBoxLayout(contentWidget);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->insertWidget(0, headerWidget, 0);
    contentLayout->insertWidget(1, tabsWidget, 1);
    // A layout exists from the second call on. The new content then goes back to index 0, above
    // the project material view that stayed in the splitter.
    if (layout()) {
        splitter->insertWidget(0, contentWidget);
    } else {
        splitter = new QSplitter(Qt::Vertical);
        splitter->setFrameStyle(QFrame::NoFrame);
        splitter->addWidget(contentWidget);
        const VConfigurationContext* configuration = context->configuration();
        if (model && (!configuration || configuration->showProjectMaterialViewInMaterialEditTab)) {
            projectMaterialView = new VProjectMaterialView(model);
            splitter->addWidget(projectMaterialView);
        }
        auto* own = new QVBoxLayout(this);
        own->setContentsMargins(0, 0, 0, 0);
        own->addWidget(splitter);
        // restoreState fails when no valid state is stored, as on a first start, and the panes
        // then get 500 to 150.
        if (!splitter->restoreState(QSettings().value(QLatin1String(kEditPageSplitterKey)).toByteArray()))
            splitter->setSizes({500, 150});
    }
    setUpdatesEnabled(true);
}

QWidget* VMaterialEditPage::createHeader()
{
    auto* header = new QWidget;
    // With no material only the hint is built, so nameEdit, typeCombo and thumbnail stay null.
    if (!manager || materialId < 0) {
        auto* layout = new QVBoxLayout(header);
        layout->addWidget(new QLabel(tr("Please select a material to edit.")), 0, Qt::AlignHCenter);
        return header;
    }
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    QPixmap picture;
    if (QPixmap* cached = model ? model->thumbnail(materialId) : nullptr)
        picture = *cached;
    // A transparent picture of thumbnail size holds the place until materialUpdated delivers the
    // real one.
    if (picture.isNull()) {
        picture = QPixmap(128, 128);
        picture.fill(Qt::transparent);
    }
    thumbnail = new VPixmapLabel(picture);
    row->addWidget(thumbnail);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setRowStretch(0, 0);
    grid->setRowStretch(1, 0);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);
    grid->addWidget(new QLabel(tr("Name:")), 0, 0, Qt::AlignLeft);
    nameEdit = new QLineEdit(QString::fromUtf8(manager->material_name()));
    grid->addWidget(nameEdit, 0, 1, 1, 4);
    auto* saveButton = new QToolButton;
    saveButton->setText(tr("Save to library"));
    grid->addWidget(saveButton, 1, 1, 1, 4, Qt::AlignHCenter);
    grid->addWidget(new QLabel(tr("Type:")), 2, 0, Qt::AlignLeft);
    typeCombo = new QComboBox;
    grid->addWidget(typeCombo, 2, 1, 1, 4);
    row->addLayout(grid);
    // Filling sets the current index. The combo box is connected only afterwards, otherwise
    // opening a material would run shaderTypeChanged and count as an edit.
    fillTypeCombo();
    connect(saveButton, &QToolButton::clicked, this, &VMaterialEditPage::saveToLibrary);
    connectNameEdit(true);
    connect(typeCombo, &QComboBox::currentIndexChanged, this, &VMaterialEditPage::shaderTypeChanged);
    return header;
}

// Table rows with an empty key become headings; the others carry their shader key as item data,
// which is how the current type is found and how shaderTypeChanged learns the choice.
void VMaterialEditPage::fillTypeCombo()
{
    typeCombo->setMaxVisibleItems(int(materialTypes.size()) + 2);
    QStringList headings;
    for (const VMaterialTypeRow& row : std::as_const(materialTypes)) {
        if (row.second.isEmpty()) {
            typeCombo->addItem(row.first);
            headings << row.first;
        } else {
            typeCombo->addItem(row.first, row.second);
        }
    }
    const QString key = QString::fromLatin1(manager->base_shader_name());
    int current = typeCombo->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (current < 0) {
        // A type the table does not offer: placed before the first item whose text is
        // greater, over the items as they stand (headings included).
        const QString label = material_type_label_of_unknown(key);
        // With "Glass", "Metal", "Wood" in the list, the label "Paint" stops at "Wood" and is
        // inserted at index 2. If no text is greater, it goes to the end.
        int at = typeCombo->count();
        for (int i = 0; i < typeCombo->count(); ++i)
            if (QString::compare(typeCombo->itemText(i), label, Qt::CaseSensitive) > 0) {
                at = i;
                break;
            }
        typeCombo->insertItem(at, label, key);
        current = typeCombo->findText(label, Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    typeCombo->setCurrentIndex(current);
    // Headings are disabled so they cannot be picked. They are looked up by text because the
    // insertion above may have moved their rows.
    if (auto* items = qobject_cast<QStandardItemModel*>(typeCombo->model()))
        for (const QString& heading : std::as_const(headings)) {
            const int index = typeCombo->findText(heading, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (QStandardItem* item = index >= 0 ? items->item(index) : nullptr)
                item->setEnabled(false);
        }
}

// Builds the tabs the shader type calls for. "Properties" comes first at index 0, and "Textures",
// if the type has them, follows at index 1; refreshMaterial relies on that position.
QWidget* VMaterialEditPage::createTabs()
{
    if (!manager || materialId < 0)
        return new QWidget;
    // While this is set parameterUpdated returns at once, so values written into the new widgets
    // are not committed as edits.
    building = true;
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    tabWidget = new VDecoratedTabWidget<VEqualSizeTabBar>;
    const QString key = QString::fromLatin1(manager->base_shader_name());

    parameterPanel = new VMaterialPropertiesWidget(manager, manager->parameters, false, true);
    connect(parameterPanel, &VMaterialPropertiesWidget::parameterUpdated, this,
            &VMaterialEditPage::parameterUpdated);
    connect(parameterPanel, &VMaterialPropertiesWidget::loadTextureMap, this,
            &VMaterialEditPage::loadTextureMap);
    connect(parameterPanel, &VMaterialPropertiesWidget::deleteTextureMap, this,
            &VMaterialEditPage::deleteTextureMap);
    connect(parameterPanel, &VMaterialPropertiesWidget::refreshTextureMap, this,
            &VMaterialEditPage::refreshTextureMap);
    connect(parameterPanel, &VMaterialPropertiesWidget::showColorMap, this, &VMaterialEditPage::showColorMap);
    connect(parameterPanel, &VMaterialPropertiesWidget::showSpecularMap, this,
            &VMaterialEditPage::showSpecularMap);
    tabWidget->addTab(scrolled(parameterPanel), tr("Properties"));

    if (material_type_has_textures(key))
        tabWidget->addTab(scrolled(createTexturesTab()), tr("Textures"));
    if (material_type_has_labels(key)) {
        labelPage = new VMaterialLabelPage(context, manager, objectId);
        tabWidget->addTab(labelPage, tr("Labels"));
    }
    layout->addWidget(tabWidget);
    building = false;
    // Asked only after building is cleared, so that a change reported through parameterUpdated
    // from here is committed.
    parameterPanel->promptForIesFile();
    return holder;
}

QWidget* VMaterialEditPage::createTexturesTab()
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setAlignment(Qt::AlignHCenter);
    layout->addLayout(buttonRow);
    mapStack = new QStackedLayout;
    layout->addLayout(mapStack);
    // Colour and specular slots depend on the material, while bump and opacity are made for every
    // textured type. A slot left out keeps null entries in pages and buttons.
    if (manager->has_color)
        createMapSlot(tvkMaterial_manager::ColorSlot, tr("Color"), buttonRow, mapStack);
    if (manager->has_specular)
        createMapSlot(tvkMaterial_manager::SpecularSlot, tr("Specular"), buttonRow, mapStack);
    createMapSlot(tvkMaterial_manager::BumpSlot, tr("Bump"), buttonRow, mapStack);
    createMapSlot(tvkMaterial_manager::OpacitySlot, tr("Opacity"), buttonRow, mapStack);
    showFirstMapPage();
    return container;
}

// Creates the button and the page of one slot and connects both to the shared handlers. The page
// and button are stored in the arrays under the slot number, which lets mapOfSender trace a signal
// back to its map.
void VMaterialEditPage::createMapSlot(int slot, const QString& label, QHBoxLayout* buttonRow,
                                      QStackedLayout* stack)
{
    tvkMaterial_texture* record = slotRecord(slot);
    auto* button = new VTextureButton(label, 1);
    button->setCheckBoxChecked(record->enabled);
    buttons[slot] = button;
    // Indexed by slot number, so the order must stay colour, specular, bump, opacity like the
    // manager's slot constants.
    static void (VMaterialEditPage::*const shows[4])() = {
        &VMaterialEditPage::colorButton, &VMaterialEditPage::specularButton, &VMaterialEditPage::bumpButton,
        &VMaterialEditPage::opacityButton};
    connect(button, &VTextureButton::clicked, this, shows[slot]);
    connect(button, &VTextureButton::checkClicked, this, &VMaterialEditPage::visibleTextureMap);
    connect(button, &VTextureButton::doubleClicked, this, [this] { loadTextureMap(); });
    connect(button, &VTextureButton::clear, this, [this] { deleteTextureMap(); });
    connect(button, &VTextureButton::gotDropData, this, &VMaterialEditPage::loadTextureMapFromDrop);

    auto* page = new VMaterialMapPage(record, manager, objectId, slot == tvkMaterial_manager::BumpSlot,
                                      slot == tvkMaterial_manager::OpacitySlot);
    pages[slot] = page;
    stack->addWidget(page);
    connect(page, &VMaterialMapPage::valueUpdated, this, &VMaterialEditPage::parameterUpdated);
    connect(page, &VMaterialMapPage::loadTexture, this, [this] { loadTextureMap(); });
    connect(page, &VMaterialMapPage::refreshTexture, this, [this] { refreshTextureMap(); });
    connect(page, &VMaterialMapPage::deleteTexture, this, [this] { deleteTextureMap(); });
    connect(page, &VMaterialMapPage::proceduralTexture, this, &VMaterialEditPage::proceduralTexture);
    connect(page, &VMaterialMapPage::syncWithMatchingProceduralMap, this,
            &VMaterialEditPage::syncWithMatchingProceduralMap);
    buttonRow->addWidget(button);
    // The record's stored path is shown now that the page and button are registered. A procedural
    // map is switched on after it; the opacity slot is left out of that step.
    setMapTexture(record->path, slot, false, false);
    if (slot != tvkMaterial_manager::OpacitySlot && record->procedural)
        proceduralTexture(true, record);
}

// Picks the page to open with. Colour, or bump where there is no colour page, is the fallback;
// then the first enabled map wins in the order colour, bump, specular, opacity. With colour off
// and both bump and specular on, bump is shown.
void VMaterialEditPage::showFirstMapPage()
{
    showMapPage(pages[tvkMaterial_manager::ColorSlot] ? tvkMaterial_manager::ColorSlot
                                                      : tvkMaterial_manager::BumpSlot);
    for (int slot : {tvkMaterial_manager::ColorSlot, tvkMaterial_manager::BumpSlot,
                     tvkMaterial_manager::SpecularSlot, tvkMaterial_manager::OpacitySlot})
        if (pages[slot] && slotRecord(slot)->enabled) {
            showMapPage(slot);
            return;
        }
}

void VMaterialEditPage::showMapPage(int slot)
{
    // A slot without a page changes nothing, so the page shown before stays.
    if (!mapStack || !pages[slot])
        return;
    mapStack->setCurrentWidget(pages[slot]);
    // Exactly the button of the shown page ends up checked, which refreshMaterial reads to find
    // the page again.
    for (int other = 0; other < 4; ++other)
        if (buttons[other])
            buttons[other]->setChecked(other == slot);
}

void VMaterialEditPage::colorButton()
{
    showMapPage(tvkMaterial_manager::ColorSlot);
}

void VMaterialEditPage::specularButton()
{
    showMapPage(tvkMaterial_manager::SpecularSlot);
}

void VMaterialEditPage::bumpButton()
{
    showMapPage(tvkMaterial_manager::BumpSlot);
}

void VMaterialEditPage::opacityButton()
{
    showMapPage(tvkMaterial_manager::OpacitySlot);
}

VMaterialMapPage* VMaterialEditPage::mapPage(int slot) const
{
    return slot >= 0 && slot < 4 ? pages[slot] : nullptr;
}

VTextureButton* VMaterialEditPage::mapButton(int slot) const
{
    return slot >= 0 && slot < 4 ? buttons[slot] : nullptr;
}

QWidget* VMaterialEditPage::currentMapPage() const
{
    return mapStack ? mapStack->currentWidget() : nullptr;
}

tvkMaterial_texture* VMaterialEditPage::slotRecord(int slot) const
{
    return manager && slot >= 0 && slot < 4 ? manager->slot(slot) : nullptr;
}

// The properties panel has map rows for colour and specular alone; other slots give null.
VTextureMapInputWidget* VMaterialEditPage::mapInput(int slot) const
{
    if (!parameterPanel)
        return nullptr;
    if (slot == tvkMaterial_manager::ColorSlot)
        return parameterPanel->colorMapRow();
    if (slot == tvkMaterial_manager::SpecularSlot)
        return parameterPanel->specularMapRow();
    return nullptr;
}

int VMaterialEditPage::mapOfSender(const QObject* object) const
{
    // Slots that were not created hold null, so a null object would match one of them and be taken
    // for a real map.
    if (!object)
        return -1;
    for (int slot = 0; slot < 4; ++slot)
        if (object == pages[slot] || object == buttons[slot])
            return slot;
    if (parameterPanel && object == parameterPanel->colorMapRow())
        return tvkMaterial_manager::ColorSlot;
    if (parameterPanel && object == parameterPanel->specularMapRow())
        return tvkMaterial_manager::SpecularSlot;
    return -1;
}

// ---------------------------------------------------------------- committing

void VMaterialEditPage::syncOtherMaps(int slot)
{
    // Copies settings from the source slot's record to another page, skipping maps this material
    // does not have.
    auto syncFrom = [this](int target, int source) {
        if (pages[target])
            pages[target]->syncFrom(slotRecord(source));
    };
    switch (slot) {
    case tvkMaterial_manager::ColorSlot:
        // The blend setting lives in the panel's row, so it is stored in the record before the
        // other pages read that record.
        if (VTextureMapInputWidget* input = mapInput(slot))
            slotRecord(slot)->blend_with_color = input->blendWithColor();
        syncFrom(tvkMaterial_manager::OpacitySlot, slot);
        syncFrom(tvkMaterial_manager::SpecularSlot, slot);
        syncFrom(tvkMaterial_manager::BumpSlot, slot);
        break;
    case tvkMaterial_manager::SpecularSlot:
        if (VTextureMapInputWidget* input = mapInput(slot))
            slotRecord(slot)->blend_with_color = input->blendWithColor();
        syncFrom(tvkMaterial_manager::ColorSlot, slot);
        syncFrom(tvkMaterial_manager::OpacitySlot, slot);
        syncFrom(tvkMaterial_manager::BumpSlot, slot);
        break;
    case tvkMaterial_manager::BumpSlot:
        syncFrom(tvkMaterial_manager::ColorSlot, slot);
        syncFrom(tvkMaterial_manager::OpacitySlot, slot);
        syncFrom(tvkMaterial_manager::SpecularSlot, slot);
        break;
    case tvkMaterial_manager::OpacitySlot:
        syncFrom(tvkMaterial_manager::ColorSlot, slot);
        syncFrom(tvkMaterial_manager::SpecularSlot, slot);
        syncFrom(tvkMaterial_manager::BumpSlot, slot);
        break;
    default:
        break;
    }
}

void VMaterialEditPage::parameterUpdated(int updateId)
{
    // manager may be null when no material is shown, and signals during building come from filling
    // the widgets.
    if (building || !manager)
        return;
    const QObject* source = sender();
    // Runs before the commit, so the commit already covers the synced maps. A sender that belongs
    // to no map gives -1 and syncs nothing.
    syncOtherMaps(mapOfSender(source));
    // An id passed by the caller wins; 0 means it is taken from the sending widget, and it stays 0
    // if there is no sender.
    const int key = updateId != 0 ? updateId : (source ? VMaterialPropertiesWidget::updateIdOf(source) : 0);
    manager->commit_edit(key);
    requestThumbnail();
}

void VMaterialEditPage::requestThumbnail()
{
    if (model && materialId >= 0)
        model->requestThumbnail(materialId);
}

// ---------------------------------------------------------------- editing

void VMaterialEditPage::editMaterial(int matId, int objId)
{
    // Sent even when the material is already open, so choosing it again still brings the page
    // forward.
    emit showPage();
    if (matId == materialId)
        return;
    tvkMaterial_manager* main = context->materialManager();
    // The manager must hold the new material before rebuild, which reads name, shader and slots
    // from it.
    if (main)
        main->edit_material(matId, objId);
    manager = main;
    materialId = manager ? matId : -1;
    objectId = manager ? objId : -1;
    rebuild();
    // Taking the old connections away first leaves one of each. Otherwise each newly opened
    // material would add another, and one signal would rebuild the page several times.
    if (manager) {
        // By signature: the engine's edit type stays opaque to this window.
        disconnect(manager, SIGNAL(refreshMaterial(tvkShader_edit*)), this,
                   SLOT(refreshMaterial(tvkShader_edit*)));
        disconnect(manager, &tvkMaterial_manager::materialDeleted, this, &VMaterialEditPage::materialDeleted);
        connect(manager, SIGNAL(refreshMaterial(tvkShader_edit*)), this,
                SLOT(refreshMaterial(tvkShader_edit*)));
        connect(manager, &tvkMaterial_manager::materialDeleted, this, &VMaterialEditPage::materialDeleted);
    }
}

void VMaterialEditPage::updateEditMaterial(int matId, int objId)
{
    // editMaterial emits showPage, so following the selection while hidden would pull the page to
    // the front.
    if (isVisible())
        editMaterial(matId, objId);
}

void VMaterialEditPage::initRTApi()
{
    // Clearing the material shows the hint page. With materialId at -1, editMaterial also accepts
    // the same id again instead of returning early.
    manager = nullptr;
    materialId = -1;
    rebuild();
}

void VMaterialEditPage::materialDeleted(int material_id)
{
    if (material_id != materialId)
        return;
    // Cleared before rebuild, which would otherwise read the deleted material through the manager.
    materialId = objectId = -1;
    manager = nullptr;
    rebuild();
}

void VMaterialEditPage::materialUpdated(int mat_id, QPixmap* px)
{
    // Pictures arrive for other materials too, and thumbnail is null while the hint is shown.
    if (materialId < 0 || mat_id != materialId || !px || px->isNull() || !thumbnail)
        return;
    thumbnail->setPixmap(*px);
    thumbnail->repaint();
}

void VMaterialEditPage::materialRenamed(int mat_id, const QString& name)
{
    // setText does not emit editingFinished, so showing the new name does not start another
    // rename.
    if (mat_id == materialId && nameEdit)
        nameEdit->setText(name);
}

void VMaterialEditPage::refreshIfMaterialInSet(const std::set<int>& material_set)
{
    if (!manager || materialId < 0 || !material_set.count(materialId))
        return;
    // refreshMaterial ignores the call unless the manager's current material is this one, so it is
    // made current first.
    manager->edit_material(materialId, -1);
    refreshMaterial(manager->material());
}

// Rebuilds the page for a material that changed elsewhere and returns the user to the same tab and
// the same label row or map page.
void VMaterialEditPage::refreshMaterial(tvkShader_edit* shader_edit)
{
    if (context->dragPreviewActive())
        return;
    if (tvkMaterial_manager* materials = context->materialManager())
        materials->forget_edit_source();
    if (!shader_edit || !context->materialManager() ||
        context->materialManager()->material_id() != materialId)
        return;
    // The position is read before rebuild deletes the tabs, the label page and the buttons.
    const int tab = tabWidget ? tabWidget->currentIndex() : -1;
    int labelRow = -1;
    int mapButtonDown = -1;
    if (labelPage && tabWidget->currentWidget() == labelPage) {
        labelRow = labelPage->currentLabelRow();
    } else if (tab == 1) {
        // mapButtonDown is a position in this array, not a slot number: a checked specular button
        // gives 2, and the chain at the end maps 2 back to specularButton.
        const int order[4] = {tvkMaterial_manager::ColorSlot, tvkMaterial_manager::BumpSlot,
                              tvkMaterial_manager::SpecularSlot, tvkMaterial_manager::OpacitySlot};
        for (int i = 0; i < 4 && mapButtonDown < 0; ++i)
            if (buttons[order[i]] && buttons[order[i]]->isChecked())
                mapButtonDown = i;
    }
    manager = context->materialManager();
    rebuild();
    requestThumbnail();
    if (tab < 0 || !tabWidget)
        return;
    tabWidget->setCurrentIndex(tab);
    // The tab is tested afresh, because another shader type may have brought different tabs and
    // the old index may now mean another page or none.
    if (labelPage && tabWidget->currentWidget() == labelPage) {
        if (labelRow >= 0)
            labelPage->setCurrentLabelRow(labelRow);
    } else if (tabWidget->currentIndex() == 1) {
        if (mapButtonDown == 1)
            bumpButton();
        else if (mapButtonDown == 2)
            specularButton();
        else if (mapButtonDown == 3)
            opacityButton();
        else
            colorButton();
    }
}

// UniqueConnection lets this be called with true twice without saving a name twice. With no name
// field it does nothing.
void VMaterialEditPage::connectNameEdit(bool on)
{
    if (!nameEdit)
        return;
    if (on)
        connect(nameEdit, &QLineEdit::editingFinished, this, &VMaterialEditPage::saveMaterialName,
                Qt::UniqueConnection);
    else
        disconnect(nameEdit, &QLineEdit::editingFinished, this, &VMaterialEditPage::saveMaterialName);
}

void VMaterialEditPage::saveMaterialName()
{
    if (!nameEdit || !manager)
        return;
    // The message box takes the focus from the field, which would emit editingFinished and enter
    // this method again.
    connectNameEdit(false);
    const QString wanted = nameEdit->text();
    if (!model || !model->renameMaterial(materialId, wanted)) {
        VPromptService::current().showMessage({VPromptService::Severity::Information,
                                               tr("Save material name"),
                                               tr("Could not save material name: %1").arg(wanted)},
                                              this);
        // A refused name is replaced by the manager's current one, selected so that the user can
        // type over it directly.
        nameEdit->setText(QString::fromUtf8(manager->material_name()));
        nameEdit->setFocus(Qt::OtherFocusReason);
        nameEdit->selectAll();
    }
    connectNameEdit(true);
}

void VMaterialEditPage::saveToLibrary()
{
    if (!manager || materialId < 0)
        return;
    // A tool button takes no focus on a click, so a name still being typed has not been saved yet.
    // If the rename is refused, the material is still added, under its old name.
    if (nameEdit && nameEdit->text() != QString::fromUtf8(manager->material_name()))
        saveMaterialName();
    if (VRealtimeContext* realtime = context->realtime())
        realtime->requestAddMaterial({materialId});
}

void VMaterialEditPage::shaderTypeChanged(int index)
{
    if (!manager || !typeCombo || index < 0)
        return;
    const QByteArray key = typeCombo->itemData(index).toString().toLatin1();
    // The shader is set before parameterUpdated commits. The combo box belongs to no map slot, so
    // no maps are synced.
    manager->set_shader(key.constData());
    parameterUpdated(kKeyTypeChange);
    // The rebuild deletes the combo box whose signal runs now: it waits for the event loop.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kRebuildEvent)));
}

void VMaterialEditPage::renewSceneTreeIcon()
{
    tvkScene_manager* scene = context->sceneManager();
    // Object ids 0 and -1 are not looked up; without a node the tree is left alone.
    VNode* node = scene && objectId != 0 && objectId != -1 ? scene->node_by_object_id(objectId) : nullptr;
    // A light-emitting shader changes the node's icon.
    if (node)
        scene->tree_model()->lookChanged(node);
}

bool VMaterialEditPage::event(QEvent* event)
{
    // Posted by shaderTypeChanged. The new shader decides here which tabs are made, and the scene
    // tree is told afterwards.
    if (event->type() == QEvent::Type(kRebuildEvent)) {
        rebuild();
        renewSceneTreeIcon();
        return true;
    }
    // Passed on to QWidget as well, unlike the rebuild event. Without a picture in the header no
    // new one is requested.
    if (event->type() == QEvent::Type(kThumbnailEvent) && thumbnail)
        requestThumbnail();
    return QWidget::event(event);
}
