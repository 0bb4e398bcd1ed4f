/*
 * Builds and runs the editor page for one texture slot of a material, which holds nothing, an
 * image or a procedural texture. Sliders and check boxes are bound to the fields of the map
 * record, while combos and the scale widget are copied into it by slots; either way the page then
 * emits valueUpdated, mostly with a code for what changed. The type combo, the page stack and the
 * mapping button show the same state three times, so code that changes one has to move the others
 * along. After the map is changed from outside, refresh reads it back into the controls.
 */
#include "VMaterialMapPage.h"

#include "VCheckBox.h"
#include "VComboBox.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VGuiHelpers.h"
#include "VMaterialPropertiesWidget.h"
#include "VMoveTool.h"
#include "VScaleWidget.h"
#include "tvkMaterial_manager.h"
#include "tvkShader_edit_parm.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>

namespace
{

// Marks a path as a procedural key and not a file. setTexture strips it and looks up the rest, so
// "procedural:tvk_wood" becomes "tvk_wood".
const char* const kProceduralPrefix = "procedural:";

// The texture type combo's procedural items: label and procedural key.
struct ProceduralChoice {
    const char* label;
    // Kept as the combo item's data and compared with map->path, so it has to equal the stored
    // path letter for letter.
    const char* key;
    // False keeps the item out of the combo on a bump page, which therefore offers 11 of the 13
    // procedurals.
    bool onBumpPage;
};
// The macro only marks the labels for translation; tr() translates them when the combo is filled.
// Its context has to be this class's name, or tr() will not find the entries.
const ProceduralChoice kProcedurals[] = {
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Brushed"), "tvk_brushed", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Cellular"), "tvk_worley", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Cloth Weave"), "tvk_weave", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Color Gradient"), "tvk_color_gradient", false},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Curvature"), "tvk_curvature", false},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Fiber Weave"), "tvk_carbon", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Granite"), "tvk_granite", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Leather"), "tvk_leather_tex", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Marble"), "tvk_marble", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Noise (Fractal)"), "tvk_fractal_noise", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Noise (Texture)"), "tvk_noise", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Scratches"), "tvk_scratches_worley", true},
    {QT_TRANSLATE_NOOP("VMaterialMapPage", "Wood"), "tvk_wood", true},
};

// Projection items: code and label; codes 7 and up are offered only while the map uses them.
struct MapProjection {
    // Written to map->projection as it is. The combo stores it as item data, since an item's
    // position can differ from its code.
    int code;
    const char* label;
};
const MapProjection kProjections[] = {
    {0, QT_TRANSLATE_NOOP("VMaterialMapPage", "Planar X")},
    {1, QT_TRANSLATE_NOOP("VMaterialMapPage", "Planar Y")},
    {2, QT_TRANSLATE_NOOP("VMaterialMapPage", "Planar Z")},
    {3, QT_TRANSLATE_NOOP("VMaterialMapPage", "UV Coordinates")},
    {4, QT_TRANSLATE_NOOP("VMaterialMapPage", "Box Map")},
    {5, QT_TRANSLATE_NOOP("VMaterialMapPage", "Spherical")},
    {6, QT_TRANSLATE_NOOP("VMaterialMapPage", "Cylindrical")},
    {7, QT_TRANSLATE_NOOP("VMaterialMapPage", "Camera")},
    {8, QT_TRANSLATE_NOOP("VMaterialMapPage", "Planar")},
    {9, QT_TRANSLATE_NOOP("VMaterialMapPage", "MatCap")},
    {10, QT_TRANSLATE_NOOP("VMaterialMapPage", "MatCap + VCol")},
    {11, QT_TRANSLATE_NOOP("VMaterialMapPage", "MatCap * Tex")},
};
// Codes 0 to 6 lie below this limit and are offered for any map.
constexpr int kAlwaysOfferedProjections = 7;

} // namespace

// The map is used without a null check and its fields are bound to controls, so it must exist and
// outlive the page. The manager may be null; the methods that need it test for that.
VMaterialMapPage::VMaterialMapPage(tvkMaterial_texture* slotMap, tvkMaterial_manager* owner, int object,
                                   bool bump, bool opacity, QWidget* parent)
    : QWidget(parent), context(VContext::instance()), map(slotMap), manager(owner), objectId(object),
      bumpPage(bump), opacityPage(opacity)
{
    buildTextureTypeCombo();

    // Has to exist before buildProceduralPanel runs further down, because that method enables it.
    positionButton = new QToolButton;
    positionButton->setCheckable(true);
    positionButton->setIcon(QIcon(QStringLiteral(":/ui/project/mapping_tool.png")));
    positionButton->setIconSize(QSize(32, 32));
    positionButton->setText(tr("Mapping Tool"));
    positionButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(positionButton, &QToolButton::clicked, this, &VMaterialMapPage::onPositionTexture);

    pageStack = new QStackedWidget;
    pageStack->setContentsMargins(0, 0, 0, 0);
    // The pages go in as none, image, procedural. PageNone, PageImage and PageProcedural are used
    // as stack indexes, so they must follow this order.
    pageStack->addWidget(new QWidget);
    pageStack->addWidget(createTexturePage(bumpPage, opacityPage));

    deleteButton = flatButton(":ui/project/trash_icon_inactive.png", ":ui/project/trash_icon_hover.png",
                              tr("Delete texture"));
    connect(deleteButton, &QToolButton::clicked, this, &VMaterialMapPage::deleteCurrentTexture);

    auto* procedural = new QWidget;
    proceduralLayout = new QVBoxLayout(procedural);
    proceduralLayout->setContentsMargins(0, 0, 0, 0);
    buildProceduralPanel();
    // The procedural panel is inserted at index 0, also when it is replaced later, so this stretch
    // stays below it.
    proceduralLayout->addStretch();
    pageStack->addWidget(procedural);

    auto* layout = new QVBoxLayout(this);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    layout->addSpacing(5);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(tr("Texture Type:")), 1, Qt::AlignLeft);
    typeRow->addWidget(deleteButton, 0, Qt::AlignRight);
    typeRow->addSpacing(7);
    typeRow->addWidget(textureTypeCombo, 0, Qt::AlignRight);
    layout->addLayout(typeRow);
    layout->addSpacing(5);
    layout->addWidget(positionButton, 0, Qt::AlignHCenter);
    layout->addWidget(pageStack);

    // Both parts are needed: a map flagged procedural that has no edit object is judged by its
    // path in the branches below.
    const bool holdsProcedural = map->procedural && map->edit;
    if (holdsProcedural) {
        textureTypeCombo->setCurrentIndex(textureTypeCombo->findData(map->path));
        pageStack->setCurrentIndex(PageProcedural);
        positionButton->show();
    } else if (!map->path.isEmpty()) {
        textureTypeCombo->setCurrentIndex(1);
        pageStack->setCurrentIndex(PageImage);
        positionButton->show();
    } else {
        textureTypeCombo->setCurrentIndex(0);
        pageStack->setCurrentIndex(PageNone);
        positionButton->hide();
    }
    connectRealtime();
    // A procedural map that has its texture is always editable.
    setMapEnabled(map->enabled || holdsProcedural);
    updatePositionButton();
}

// Other methods rely on this layout: index 0 is no texture, 1 an image, 2 the heading, and from 3
// on come the procedurals with their key as data.
void VMaterialMapPage::buildTextureTypeCombo()
{
    textureTypeCombo = new VComboBox;
    textureTypeCombo->addItem(tr("None"), QString());
    textureTypeCombo->addItem(tr("Texture Map"), QString());
    const QString heading = QStringLiteral("--- ") + tr("Procedurals") + QStringLiteral(" ---");
    textureTypeCombo->addItem(heading);
    for (const ProceduralChoice& choice : kProcedurals)
        if (!bumpPage || choice.onBumpPage)
            textureTypeCombo->addItem(tr(choice.label), QString::fromLatin1(choice.key));
    // A combo box has a QStandardItemModel by default. With another model the heading would stay
    // selectable, but picking it yields an empty key, which setTexture refuses, and the combo
    // jumps back.
    if (auto* model = qobject_cast<QStandardItemModel*>(textureTypeCombo->model()))
        if (QStandardItem* item =
                model->item(textureTypeCombo->findText(heading, Qt::MatchExactly | Qt::MatchCaseSensitive)))
            item->setEnabled(false);
    // Three fixed entries and 13 procedurals make 16, so the whole list opens without scrolling.
    textureTypeCombo->setMaxVisibleItems(17);
    // The activated signal comes only from a choice by the user. The many setCurrentIndex calls on
    // this combo therefore do not run textureTypeActivated and cannot change the map.
    connect(textureTypeCombo, &QComboBox::activated, this, &VMaterialMapPage::textureTypeActivated);
}

QToolButton* VMaterialMapPage::flatButton(const char* normal, const char* hover, const QString& toolTip)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setObjectName(QStringLiteral("FlatButton"));
    button->setIcon(iconFromFiles(normal, hover));
    button->setToolTip(toolTip);
    return button;
}

void VMaterialMapPage::buildProceduralPanel()
{
    // The panel edits the parameters of a texture that is already in the map, so without one there
    // is nothing to build and proceduralWidget stays null.
    if (!map->procedural || !map->edit)
        return;
    proceduralWidget = new VMaterialPropertiesWidget(manager, map, bumpPage, false);
    connect(proceduralWidget, &VMaterialPropertiesWidget::parameterUpdated, this,
            &VMaterialMapPage::proceduralParameterUpdated);
    proceduralLayout->insertWidget(0, proceduralWidget, 1);
    positionButton->setEnabled(true);
}

void VMaterialMapPage::replaceProceduralPanel()
{
    if (proceduralWidget) {
        proceduralLayout->removeWidget(proceduralWidget);
        proceduralWidget->hide();
        // Deletion waits for the event loop, because the call may come from a signal of the panel
        // that is being replaced. Until then the old panel is out of the layout and hidden, so it
        // does not show beside the new one.
        proceduralWidget->deleteLater();
        // buildProceduralPanel can return without making a panel, and refresh and setMapEnabled
        // would then use a deleted widget.
        proceduralWidget = nullptr;
    }
    buildProceduralPanel();
}

// ---------------------------------------------------------------- image controls

QWidget* VMaterialMapPage::createTexturePage(bool bump, bool opacity)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(createFileRow());
    // The row belongs to the manager's own opacity slot. On other pages opacityModeCombo stays
    // null, which setMapEnabled allows for.
    if (!bump && manager && map == &manager->opacity_map)
        layout->addWidget(createOpacityModeRow());
    layout->addWidget(createProjectionRow());

    // An unknown size is passed as 1 by 1, a square, by the same rule as in imageAspect.
    scaleWidget = map->image_width > 0 && map->image_height > 0
                      ? new VScaleWidget(map->image_width, map->image_height)
                      : new VScaleWidget(1, 1);
    applyScaleToWidget();
    // Connected after the first fill, so setting the stored scale cannot come back through
    // scaleUpdated as an edit.
    connect(scaleWidget, qOverload<float, float>(&VScaleWidget::scaleUpdated), this,
            &VMaterialMapPage::scaleUpdated);
    layout->addWidget(scaleWidget);

    createSliders(bump, opacity);
    // Which sliders exist depends on the slot: a bump page has the height, a page that is neither
    // bump nor opacity has brightness and contrast, and the others are null here.
    for (VDoubleSliderEdit* edit :
         {shiftXSlider, shiftYSlider, angleSlider, bumpHeightSlider, brightnessSlider, contrastSlider})
        if (edit)
            layout->addWidget(edit);
    layout->addWidget(createCheckBoxGrid(bump));
    layout->addStretch();
    return page;
}

QWidget* VMaterialMapPage::createFileRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    fileNameEdit = new QLineEdit(QFileInfo(map->path).fileName());
    fileNameEdit->setReadOnly(true);
    fileNameEdit->setToolTip(QDir::toNativeSeparators(map->path));
    layout->addWidget(fileNameEdit, 1);
    reloadButton = flatButton(":ui/project/refresh_icon_inactive.png", ":ui/project/refresh_icon_hover.png",
                              tr("Reload texture"));
    connect(reloadButton, &QToolButton::clicked, this, &VMaterialMapPage::refreshTexture);
    layout->addWidget(reloadButton);
    loadButton = flatButton(":ui/project/open_icon_inactive.png", ":ui/project/open_icon_hover.png",
                            tr("Load new texture"));
    connect(loadButton, &QToolButton::clicked, this, &VMaterialMapPage::loadTexture);
    layout->addWidget(loadButton);
    return row;
}

QWidget* VMaterialMapPage::createOpacityModeRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Opacity Mode")), 0, Qt::AlignLeft);
    opacityModeCombo = new VComboBox;
    opacityModeCombo->addItem(tr("Alpha"), 1);
    opacityModeCombo->addItem(tr("Color"), 2);
    opacityModeCombo->addItem(tr("Inverse Color"), 3);
    // Modes count from 1 and items from 0, so mode 3 selects item 2, "Inverse Color". A mode below
    // 1 is shown as "Alpha", but the map keeps its value, as the signal is not connected yet.
    opacityModeCombo->setCurrentIndex(map->opacity_mode < 1 ? 0 : map->opacity_mode - 1);
    opacityModeCombo->setFixedWidth(100);
    connect(opacityModeCombo, &QComboBox::currentIndexChanged, this, &VMaterialMapPage::opacityModeChanged);
    layout->addWidget(opacityModeCombo, 0, Qt::AlignRight);
    return row;
}

QWidget* VMaterialMapPage::createProjectionRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Type:")), 0, Qt::AlignLeft);
    projectionCombo = new VComboBox;
    // A map with projection 9 gets codes 0 to 6 and then 9 as item 7. Position and code part ways
    // there, so this combo is read and set through the item data.
    for (const MapProjection& choice : kProjections)
        if (choice.code < kAlwaysOfferedProjections || choice.code == map->projection)
            projectionCombo->addItem(tr(choice.label), choice.code);
    projectionCombo->setCurrentIndex(projectionCombo->findData(map->projection));
    // Connected after the stored projection is selected. From here on a change made by code also
    // reaches projectionTypeChanged, unless signals are blocked as in refresh.
    connect(projectionCombo, &QComboBox::currentIndexChanged, this, &VMaterialMapPage::projectionTypeChanged);
    layout->addWidget(projectionCombo, 0, Qt::AlignRight);
    return row;
}

void VMaterialMapPage::createSliders(bool bump, bool opacity)
{
    // The lower bound has to be written as -FLT_MAX; FLT_MIN is the smallest positive normal
    // number, not the most negative one.
    const float most = FLT_MAX;
    // The sliders get the addresses of the map's fields and work on the record itself. That is why
    // the slots connected below have no value to copy.
    shiftXSlider = new VDoubleSliderEdit(tr("Shift X"), -5.0, 5.0, &map->shift_u, -most, most);
    shiftYSlider = new VDoubleSliderEdit(tr("Shift Y"), -5.0, 5.0, &map->shift_v, -most, most);
    angleSlider = new VDoubleSliderEdit(tr("Angle"), -180.0, 180.0, &map->angle, -most, most);
    connect(shiftXSlider, &VDoubleSliderEdit::valueUpdated, this, &VMaterialMapPage::shiftUpdated);
    connect(shiftYSlider, &VDoubleSliderEdit::valueUpdated, this, &VMaterialMapPage::shiftUpdated);
    connect(angleSlider, &VDoubleSliderEdit::valueUpdated, this, &VMaterialMapPage::angleUpdated);
    if (bump) {
        bumpHeightSlider = new VDoubleSliderEdit(tr("Bump Height"), -5.0, 5.0, &map->bump_scale, -most, most);
        connect(bumpHeightSlider, &VDoubleSliderEdit::valueUpdated, this,
                &VMaterialMapPage::bumpHeightUpdated);
    }
    if (!bump && !opacity) {
        // Both lower bounds are 0.01, which keeps the brightness factor above zero, whereas
        // contrast may go down to 0.
        brightnessSlider = new VDoubleSliderEdit(tr("Brightness"), 0.01, 5.0, &map->color_scale, 0.01f, most);
        contrastSlider = new VDoubleSliderEdit(tr("Contrast"), 0.0, 2.0, &map->contrast, -most, most);
        connect(brightnessSlider, &VDoubleSliderEdit::valueUpdated, this, [this] { emit valueUpdated(); });
        connect(contrastSlider, &VDoubleSliderEdit::valueUpdated, this, [this] { emit valueUpdated(); });
    }
}

QWidget* VMaterialMapPage::createCheckBoxGrid(bool bump)
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    syncCheck = new QCheckBox(tr("Sync"));
    syncCheck->setChecked(manager && manager->texture_sync(map));
    // Uses clicked and not toggled, so the setChecked call in refresh does not switch the
    // manager's sync.
    connect(syncCheck, &QCheckBox::clicked, this, &VMaterialMapPage::syncTexturesClicked);
    flipHorizontalCheck = new VCheckBox(tr("Flip Horizontal"), &map->flip_u);
    connect(flipHorizontalCheck, &VCheckBox::valueUpdated, this, &VMaterialMapPage::horizontalUpdated);
    repeatCheck = new VCheckBox(tr("Repeat"), &map->repeat);
    connect(repeatCheck, &VCheckBox::valueUpdated, this, &VMaterialMapPage::repeatUpdated);
    flipVerticalCheck = new VCheckBox(tr("Flip Vertical"), &map->flip_v);
    connect(flipVerticalCheck, &VCheckBox::valueUpdated, this, &VMaterialMapPage::verticalUpdated);
    layout->addWidget(syncCheck, 0, 0);
    layout->addWidget(flipHorizontalCheck, 0, 1);
    layout->addWidget(repeatCheck, 1, 0);
    layout->addWidget(flipVerticalCheck, 1, 1);
    if (bump) {
        normalMapCheck = new VCheckBox(tr("Normal Map"), &map->normal_map);
        connect(normalMapCheck, &VCheckBox::valueUpdated, this, &VMaterialMapPage::normalMapUpdated);
        layout->addWidget(normalMapCheck, 2, 0);
    }
    return grid;
}

void VMaterialMapPage::connectRealtime()
{
    // Without a realtime context the page still edits values, but no clicks in the image reach it.
    if (VRealtimeContext* realtime = context->realtime()) {
        connect(realtime, &VRealtimeContext::imageClicked, this, &VMaterialMapPage::positionTexture);
        connect(realtime, &VRealtimeContext::doneControlClosed, this, &VMaterialMapPage::closedDoneControl);
    }
    // The move tool closes its panel when a move ends.
    if (VMoveTool* move = context->moveTool())
        connect(move, &VMoveTool::closed, this, &VMaterialMapPage::closeMoveControl);
}

// ---------------------------------------------------------------- the editor's operations

int VMaterialMapPage::slotIndex() const
{
    // Compares addresses, so only the manager's own four maps are found and a copy with equal
    // values is not. A map outside the slots, or a null manager, gives -1.
    if (!manager)
        return -1;
    for (int kind = 0; kind < 4; ++kind)
        if (manager->slot(kind) == map)
            return kind;
    return -1;
}

// The scale widget's aspect (height / width); an image of unknown size counts as square, so
// no infinite or undefined value reaches the map.
float VMaterialMapPage::imageAspect() const
{
    if (map->image_width <= 0 || map->image_height <= 0)
        return 1.0f;
    // A picture 1024 wide and 512 high gives 0.5. The casts come before the division, as integers
    // would give 0.
    return float(map->image_height) / float(map->image_width);
}

void VMaterialMapPage::applyScaleToWidget()
{
    // The widget takes a non-uniform flag, the opposite of scale_locked; scaleUpdated turns it
    // round again on the way back.
    if (scaleWidget)
        scaleWidget->setScale(map->scale_u, map->scale_v, !map->scale_locked, imageAspect(), false);
}

// For an image or an empty path this only brings the controls in line and returns true; the map
// itself is not written. For a procedural key it can also put the texture into the map, and it
// returns false if there is no manager, the key is unknown or the manager refuses.
bool VMaterialMapPage::setTexture(const QString& path, int width, int height, bool force, bool autoSync)
{
    if (!path.contains(QLatin1String(kProceduralPrefix))) {
        positionButton->setVisible(!path.isEmpty());
        // One number serves as stack page and combo index, which works because the first two
        // entries of both mean no texture and image.
        const int page = path.isEmpty() ? PageNone : PageImage;
        pageStack->setCurrentIndex(page);
        textureTypeCombo->setCurrentIndex(page);
        fileNameEdit->setText(QFileInfo(path).fileName());
        fileNameEdit->setToolTip(QDir::toNativeSeparators(path));
        setMapEnabled(true);
        // Must follow setMapEnabled, which has just enabled the button: with a negative object id
        // it is switched off again.
        if (objectId < 0)
            positionButton->setEnabled(false);
        // A picture of unknown size (0 x 0 for a dropped path that is no file) counts as square.
        const float aspect = width > 0 && height > 0 ? float(height) / float(width) : 1.0f;
        scaleWidget->setScale(map->scale_u, map->scale_v, !map->scale_locked, aspect, false);
        return true;
    }

    if (!manager)
        return false;
    const QString key = QString(path).remove(QLatin1String(kProceduralPrefix));
    const int item = textureTypeCombo->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // An unknown key gives -1. An empty key needs its own test, because "None" and "Texture Map"
    // carry an empty string as data and could match it. The check stands before any control is
    // changed.
    if (key.isEmpty() || item < 2) {
        qWarning().noquote() << "Could not find procedural texture: " + key;
        return false;
    }
    textureTypeCombo->setCurrentIndex(item);
    positionButton->show();
    positionButton->setEnabled(true);
    pageStack->setCurrentIndex(PageProcedural);
    // A texture already in the map is left alone unless force is set, so calling this just to show
    // it keeps its parameters.
    if (!map->edit || force) {
        if (!manager->set_procedural_texture(key.toUtf8().constData(), slotIndex()))
            return false;
        // Only a texture really put in makes an undo step: a rebuild of the editor adds none.
        manager->push_material_undo();
    }
    if (force)
        manager->rebuild_composite();
    emit syncWithMatchingProceduralMap(map);
    // Sync is switched on here only if the use count for this path is exactly 1; with 2 or more it
    // stays as it is.
    if (autoSync && manager->texture_use_count(map->path) == 1)
        manager->set_texture_sync(map, true);
    emit proceduralTexture(true, map);
    // Built after the sync step and the signals, so the new panel starts from the values they
    // leave in the map.
    replaceProceduralPanel();
    updatePositionButton();
    return true;
}

void VMaterialMapPage::setMapEnabled(bool enabled)
{
    // No file name field means that the image page has not been built, so there is nothing to
    // switch yet.
    if (!fileNameEdit)
        return;
    // Controls this kind of page lacks are null and skipped. The type combo and the load and
    // delete buttons are not in the list, so a page whose map is off can still load a file or
    // change type.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             fileNameEdit, projectionCombo, opacityModeCombo, positionButton, reloadButton, scaleWidget,
             shiftXSlider, shiftYSlider, angleSlider, bumpHeightSlider, brightnessSlider, contrastSlider,
             flipHorizontalCheck, flipVerticalCheck, normalMapCheck, repeatCheck, syncCheck})
        if (widget)
            widget->setEnabled(enabled);
    if (map->procedural && proceduralWidget)
        proceduralWidget->setEnabled(enabled);
}

void VMaterialMapPage::refresh()
{
    // For a procedural map the parameter panel holds the values, so the image controls are not
    // read again.
    if (map->procedural) {
        if (proceduralWidget)
            proceduralWidget->refreshValues();
        return;
    }
    for (VDoubleSliderEdit* edit : {angleSlider, contrastSlider, brightnessSlider})
        if (edit)
            edit->updateValue();
    flipHorizontalCheck->updateValue();
    flipVerticalCheck->updateValue();
    {
        // A re-read is no user's choice: no value code.
        const QSignalBlocker quiet(projectionCombo);
        // Unblocked, a changed index would also run projectionTypeChanged, which fits the texture
        // to the object again and could overwrite the placement just read.
        projectionCombo->setCurrentIndex(projectionCombo->findData(map->projection));
    }
    repeatCheck->updateValue();
    applyScaleToWidget();
    rereadShift();
    updatePositionButton();
    if (manager)
        syncCheck->setChecked(manager->texture_sync(nullptr));
}

void VMaterialMapPage::syncFrom(tvkMaterial_texture* source)
{
    // The copy needs sync to be on and a source that is enabled. The controls are refreshed in
    // either case, so a call without a copy still shows the map as it is.
    if (manager && source && manager->texture_sync(nullptr) && source->enabled)
        tvkMaterial_manager::copy_procedural_map_parameters(source, map);
    refresh();
}

// Puts the combo back on what the map holds. textureTypeActivated needs this after a refused
// choice, since the user's click has already moved the combo.
void VMaterialMapPage::selectTextureTypeOfMap()
{
    if (map->procedural)
        textureTypeCombo->setCurrentIndex(textureTypeCombo->findData(map->path));
    else
        textureTypeCombo->setCurrentIndex(map->path.isEmpty() ? 0 : 1);
}

void VMaterialMapPage::rereadShift()
{
    shiftXSlider->updateValue();
    shiftYSlider->updateValue();
}

// ---------------------------------------------------------------- texture type and values

void VMaterialMapPage::textureTypeActivated(int index)
{
    // A running placement works on the present map content, so it ends before the branches below
    // change that.
    endPlacement();
    if (index == 0) {
        deleteCurrentTexture();
    } else if (index == 1) {
        // Choosing "Texture Map" while the image page is showing does nothing, so the loaded
        // picture stays. Coming from another page, the map is switched off and the mapping button
        // disabled, as no picture has been chosen yet.
        if (pageStack->currentIndex() != PageImage) {
            positionButton->show();
            positionButton->setEnabled(false);
            pageStack->setCurrentIndex(PageImage);
            map->procedural = false;
            map->enabled = false;
            emit valueUpdated(CodeTextureType);
            emit proceduralTexture(false, map);
        }
    } else {
        const QString key = textureTypeCombo->itemData(index).toString();
        // setTexture is called with force below, which would put the same procedural in anew.
        // Picking the one already held is therefore caught here, and its adjusted parameters
        // survive.
        const bool alreadyHeld = pageStack->currentIndex() == PageProcedural && map->path == key;
        if (!alreadyHeld && setTexture(QLatin1String(kProceduralPrefix) + key, 0, 0, true, true))
            emit valueUpdated(CodeGeneral);
        else
            selectTextureTypeOfMap();
    }
    updatePositionButton();
}

// Serves the delete button as well as the "None" entry, so it sets the combo itself. The flags are
// cleared before the signals go out, so a listener that reads the map finds it switched off.
void VMaterialMapPage::deleteCurrentTexture()
{
    textureTypeCombo->setCurrentIndex(0);
    positionButton->hide();
    pageStack->setCurrentIndex(PageNone);
    map->procedural = false;
    map->enabled = false;
    emit deleteTexture();
    emit valueUpdated(CodeTextureType);
}

void VMaterialMapPage::projectionTypeChanged(int index)
{
    // The index is -1 when nothing is selected. Its data would convert to 0, and the map would
    // silently become "Planar X".
    if (index < 0)
        return;
    map->projection = projectionCombo->itemData(index).toInt();
    // The context's manager comes first and the page's own is the fallback. If both are null, the
    // new projection is stored without fitting.
    if (tvkMaterial_manager* materials = context->materialManager() ? context->materialManager() : manager)
        materials->fit_texture_to_object(map);
    endMoveAndClickMode();
    updatePositionButton();
    // Fitting may have changed shift and scale in the map, so both are read again before
    // valueUpdated tells listeners.
    rereadShift();
    applyScaleToWidget();
    emit valueUpdated(CodeProjection);
}

void VMaterialMapPage::opacityModeChanged(int index)
{
    // As with the projection, no selection would convert to 0, which is none of the combo's modes
    // 1 to 3.
    if (index < 0)
        return;
    map->opacity_mode = opacityModeCombo->itemData(index).toInt();
    emit valueUpdated(CodeOpacityMode);
}

void VMaterialMapPage::scaleUpdated(float x, float y)
{
    map->scale_u = x;
    map->scale_v = y;
    // The lock can change together with the numbers, so it is read from the widget at each update
    // and stored inverted.
    map->scale_locked = !scaleWidget->isNonUniform();
    emit valueUpdated(CodeScale);
}

// The slider has already changed the map through its bound address, so all that is left is to say
// what changed. Both axes share one code; the angle, flip, repeat, normal map and bump height
// slots below work the same way.
void VMaterialMapPage::shiftUpdated()
{
    emit valueUpdated(CodeShift);
}

void VMaterialMapPage::angleUpdated()
{
    emit valueUpdated(CodeAngle);
}

void VMaterialMapPage::horizontalUpdated()
{
    emit valueUpdated(CodeFlipHorizontal);
}

void VMaterialMapPage::verticalUpdated()
{
    emit valueUpdated(CodeFlipVertical);
}

void VMaterialMapPage::repeatUpdated()
{
    emit valueUpdated(CodeRepeat);
}

void VMaterialMapPage::normalMapUpdated()
{
    emit valueUpdated(CodeNormalMap);
}

void VMaterialMapPage::bumpHeightUpdated()
{
    emit valueUpdated(CodeBumpHeight);
}

void VMaterialMapPage::syncTexturesClicked()
{
    // The clicked signal arrives after the box has changed, so isChecked gives the new state.
    if (manager)
        manager->set_texture_sync(map, syncCheck->isChecked());
    emit valueUpdated(CodeGeneral);
}

void VMaterialMapPage::proceduralParameterUpdated(int type)
{
    // In a procedural texture sync is an ordinary entry of the parameter list, so the manager has
    // to be told separately. The search runs on any parameter change, stops at the first entry
    // named "sync" and takes a nonzero value as on.
    if (std::vector<tvkShader_edit_parm>* entries = map->edit_parameters())
        for (tvkShader_edit_parm& entry : *entries)
            if (qstrcmp(entry.name, "sync") == 0) {
                if (manager)
                    manager->set_texture_sync(map, entry.value[0] != 0);
                break;
            }
    emit valueUpdated(type);
    updatePositionButton();
}

void VMaterialMapPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
}

void VMaterialMapPage::hideEvent(QHideEvent* event)
{
    // Hiding also happens when another tab comes to the front, and placement must not go on for a
    // page the user no longer sees.
    endPlacement();
    QWidget::hideEvent(event);
}
