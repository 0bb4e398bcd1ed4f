// The environment page's controls, what it reads from the render API, its show handling and
// how an undone step gives its values back to the controls.
#include "VEnvironmentPage.h"

#include "VAccordionWidget.h"
#include "VCameraContext.h"
#include "VCheckBox.h"
#include "VColorWidget.h"
#include "VContext.h"
#include "VDoubleEdit.h"
#include "VDoubleSliderEdit.h"
#include "VGuiHelpers.h"
#include "VLabel.h"
#include "VPluginHdrImage.h"
#include "VToolTipWrapper.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "QtThumbWheel.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>

namespace
{

// Everything the page shows, read at the first show and after a reload.
constexpr uint32_t kEnvironmentPageMask =
    RTSET_IMAGE_ADJUST | RTSET_BACKGROUND_COLOR | RTSET_GROUND_SHADOWS | RTSET_GROUND_REFLECTIONS |
    RTSET_FLATTEN_GROUND | RTSET_ENVIRONMENT_VISIBLE | RTSET_ENVIRONMENT_SIZE | RTSET_ENVIRONMENT_BRIGHTNESS |
    RTSET_ENVIRONMENT_GAMMA | RTSET_ENVIRONMENT_HEIGHT | RTSET_ADJUST_BACKPLATE | RTSET_FLAG_80000 |
    RTSET_BACKPLATE_VISIBLE | RTSET_SHADOW_COLOR | RTSET_GROUND_SIZE;
// Pins the combined value, so a changed bit constant or an edited list stops the build until this
// number is updated too.
static_assert(kEnvironmentPageMask == 0x0C8A0FF6u);

// The second pixmap is for the Active mode, which an auto-raise button uses while the mouse is
// over it.
QToolButton* iconButton(const QString& text, const QString& inactive, const QString& hover)
{
    auto* button = new QToolButton;
    QIcon icon;
    icon.addPixmap(QPixmap(inactive), QIcon::Normal, QIcon::Off);
    icon.addPixmap(QPixmap(hover), QIcon::Active, QIcon::Off);
    button->setIcon(icon);
    button->setToolTip(text);
    button->setAutoRaise(true);
    button->setObjectName(QStringLiteral("FlatButton"));
    return button;
}

// Read-only because the text reports which file is in use; choosing another one goes through the
// load buttons.
QLineEdit* nameField()
{
    auto* field = new QLineEdit;
    field->setReadOnly(true);
    return field;
}

// The settings keep colours as three floats from 0 to 1 without alpha, so the result is made fully
// opaque.
QColor colourOf(const float rgb[3])
{
    return QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0f);
}

} // namespace

// These two bits together describe the background choice. The plain colour has no bit here: it is
// what remains when neither the environment nor the backplate is visible.
const uint32_t VEnvironmentPage::kBackgroundMask = RTSET_ENVIRONMENT_VISIBLE | RTSET_BACKPLATE_VISIBLE;

// Higher contrast gives lower gamma. Contrast 1 gives 0.5 + 0.5 * 1 = 1, contrast 2 gives 0.5, and
// contrast 0 gives about 3.33.
float VEnvironmentPage::gammaFromContrast(float contrastValue)
{
    return 0.5f + 0.5f * std::pow(2.0f - contrastValue, 2.5f);
}

// The inverse of gammaFromContrast: the exponent 0.4 is 1 / 2.5, so the two have to be changed
// together. Gamma 1 gives 2 - 1 = 1. Large gammas go below the slider's 0: 16.5 gives 2 - 32^0.4 =
// -2.
float VEnvironmentPage::contrastFromGamma(float gamma)
{
    // Gammas below 0.5 lie outside the mapping: they show as the highest contrast, 2.
    return 2.0f - std::pow(std::max(0.0f, (gamma - 0.5f) * 2.0f), 0.4f);
}

// Both settings objects have to exist before buildControls, which hands addresses inside edited to
// the sliders. connectControls comes last because it uses the widgets just built. The page works
// on edited, while saved is set equal to it after a full read and after an undone settings step.
VEnvironmentPage::VEnvironmentPage(VContext* owner, QWidget* parent)
    : QWidget(parent), context(owner), edited(std::make_unique<tvkRT_settings>()),
      saved(std::make_unique<tvkRT_settings>())
{
    setChooserDefault();
    buildControls();
    connectControls();
}

// Defaulted here, where tvkRT_settings is a complete type, as the unique_ptr members need that to
// delete their objects.
VEnvironmentPage::~VEnvironmentPage() = default;

void VEnvironmentPage::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The contents follow the width of the scroll area, which goes with the horizontal scroll bar
    // being turned off below; only the height scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* contents = new QWidget;
    auto* layout = new QVBoxLayout(contents);
    scroll->setWidget(contents);

    layout->addWidget(buildEnvironmentRow());
    layout->addWidget(dividerLine());
    layout->addWidget(buildSettingsSection());
    layout->addWidget(dividerLine());
    layout->addWidget(buildBackgroundSection());
    layout->addWidget(dividerLine());
    layout->addWidget(buildGroundSection());
    layout->addStretch();
    // Has to follow buildBackgroundSection, which fills the list of backplate controls. They stay
    // hidden until a refresh finds the backplate chosen.
    showBackplateControls(false);
}

QWidget* VEnvironmentPage::buildEnvironmentRow()
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    hdri = new VToolTipWrapper<QToolButton>;
    hdri->setText(tr("Edit") + QStringLiteral(" ") + tr("HDRI"));
    hdri->setToolTip(tr("Edit or Create New Environment"));
    hdri->setIconSize(QSize(256, 128));
    // An empty picture of the full icon size keeps the button at its final size before an
    // environment image is set.
    QPixmap transparent(256, 128);
    transparent.fill(Qt::transparent);
    hdri->setIcon(QIcon(transparent));
    // The text set above stays hidden in this style until showEvent finds an HDR plugin and
    // switches to text under the icon.
    hdri->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout->addWidget(hdri, 0, Qt::AlignHCenter);

    auto* row = new QHBoxLayout;
    environmentName = nameField();
    row->addWidget(environmentName, 1);
    auto* load = iconButton(tr("Load Environment"), QStringLiteral(":ui/project/open_icon_inactive.png"),
                            QStringLiteral(":ui/project/open_icon_hover.png"));
    auto* refresh =
        iconButton(tr("Reload Environment"), QStringLiteral(":ui/project/refresh_icon_inactive.png"),
                   QStringLiteral(":ui/project/refresh_icon_hover.png"));
    row->addWidget(load);
    row->addWidget(refresh);
    layout->addLayout(row);
    connect(hdri, &QToolButton::clicked, this, &VEnvironmentPage::editPopupMenu);
    connect(load, &QToolButton::clicked, this, &VEnvironmentPage::loadEnvironment);
    connect(refresh, &QToolButton::clicked, this, &VEnvironmentPage::reloadEnvironment);
    return block;
}

QWidget* VEnvironmentPage::buildSettingsSection()
{
    auto* section = new VAccordionWidget(tr("HDRI Settings"), QStringLiteral("environment.settings"));
    // Bound to the page's own contrast member, because the settings hold gamma instead. Code that
    // changes environment_gamma has to recompute contrast before it updates this slider.
    contrastSlider = new VDoubleSliderEdit(tr("Contrast"), 0.0, 2.0, &contrast, -FLT_MAX, FLT_MAX);
    // This slider and the ones for size, height and ground size keep a pointer to a field inside
    // edited. The object may be assigned to or filled, but it must not be replaced by a new one
    // while the controls live.
    brightness =
        new VDoubleSliderEdit(tr("Brightness"), 0.0, 5.0, &edited->environment_brightness, -FLT_MAX, FLT_MAX);
    size = new VDoubleSliderEdit(tr("Size"), 5.0, 100.0, &edited->environment_size, 0.001f, FLT_MAX);
    size->autoExtendRange = true;
    size->autoShrinkRange = true;
    height = new VDoubleSliderEdit(tr("Height"), -0.5, 0.5, &edited->environment_height, -0.5f, 0.5f);
    for (QWidget* control : {static_cast<QWidget*>(contrastSlider), static_cast<QWidget*>(brightness),
                             static_cast<QWidget*>(size), static_cast<QWidget*>(height)})
        section->addWidget(control);

    auto* rotationRow = new QHBoxLayout;
    rotationRow->addWidget(new QLabel(tr("Rotation:")));
    // The wheel covers 0 to 720 while the number field covers 0 to 360, so the two ranges can't be
    // taken as the same scale. Wrapping lets the user keep turning past either end.
    wheel = new QtThumbWheel(0, 720, 1, 0, Qt::Horizontal);
    wheel->setWrapsAround(true);
    wheel->setLimitedDrag(false);
    wheel->setTransmissionRatio(2.0);
    wheel->setMinimumWidth(60);
    wheel->setMaximumWidth(180);
    wheel->setFixedHeight(16);
    // Bound to the page's rotation member: the angle is read from the render context and is not
    // part of the settings that the sliders point into.
    rotationNumber = new VDoubleEdit(nullptr, 0.0, 360.0, &rotation);
    rotationNumber->setFixedWidth(60);
    rotationRow->addWidget(wheel, 1);
    rotationRow->addWidget(rotationNumber);
    section->addLayout(rotationRow);
    return section;
}

QWidget* VEnvironmentPage::buildBackgroundSection()
{
    auto* section = new VAccordionWidget(tr("Background"), QStringLiteral("environment.background"));
    auto* group = new QWidget;
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);

    lightingEnvironment = new QRadioButton(tr("Lighting Environment"));
    color = new QRadioButton(tr("Color"));
    backgroundColor = new VColorWidget(QSize(64, 20), Qt::white);
    backplateImage = new QRadioButton(tr("Backplate Image"));
    // The group is exclusive, so checking one radio unchecks the others. The refresh code relies
    // on this and only ever calls setChecked(true).
    auto* radios = new QButtonGroup(group);
    for (QRadioButton* radio : {lightingEnvironment, color, backplateImage})
        radios->addButton(radio);
    layout->addWidget(lightingEnvironment);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(color);
    colorRow->addWidget(backgroundColor);
    colorRow->addStretch();
    layout->addLayout(colorRow);
    layout->addWidget(backplateImage);

    backplatePreview = new VToolTipWrapper<VLabel>;
    backplatePreview->setAlignment(Qt::AlignCenter);
    layout->addWidget(backplatePreview);
    // A widget around the row, not a bare layout, so that the name and its three buttons can be
    // shown and hidden as one entry of backplateControls.
    auto* fileRow = new QWidget;
    auto* files = new QHBoxLayout(fileRow);
    files->setContentsMargins(0, 0, 0, 0);
    backplateName = nameField();
    auto* load = iconButton(tr("Load Backplate"), QStringLiteral(":ui/project/open_icon_inactive.png"),
                            QStringLiteral(":ui/project/open_icon_hover.png"));
    auto* refresh =
        iconButton(tr("Reload Backplate"), QStringLiteral(":ui/project/refresh_icon_inactive.png"),
                   QStringLiteral(":ui/project/refresh_icon_hover.png"));
    auto* clear = iconButton(tr("Clear Backplate"), QStringLiteral(":ui/project/trash_icon_inactive.png"),
                             QStringLiteral(":ui/project/trash_icon_hover.png"));
    files->addWidget(backplateName, 1);
    files->addWidget(load);
    files->addWidget(refresh);
    files->addWidget(clear);
    layout->addWidget(fileRow);
    // The box is bound to a bool in flags, since the setting behind it, backplate_fixed, is a
    // number. loadFlags and storeFlags carry the value between the two.
    adjustBackplate = new VCheckBox(tr("Adjust Brightness"), &flags.adjustBackplate);
    layout->addWidget(adjustBackplate);
    matchPerspective = new QToolButton;
    matchPerspective->setText(tr("Match Perspective"));
    matchPerspective->setToolTip(tr("Calculate perspective"));
    matchPerspective->setIcon(QIcon(QStringLiteral(":ui/project/match_perspective_icon_inactive.png")));
    matchPerspective->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(matchPerspective);
    // These are shown and hidden together. backplateControlsShown looks only at the first entry,
    // so a control that is switched on its own must not be put first.
    backplateControls = {backplatePreview, fileRow, adjustBackplate, matchPerspective};
    section->addWidget(group);

    connect(backplatePreview, &VLabel::click, this, &VEnvironmentPage::loadBackplate);
    connect(load, &QToolButton::clicked, this, &VEnvironmentPage::loadBackplate);
    connect(refresh, &QToolButton::clicked, this, &VEnvironmentPage::refreshBackplate);
    connect(clear, &QToolButton::clicked, this, &VEnvironmentPage::clearBackplate);
    return section;
}

QWidget* VEnvironmentPage::buildGroundSection()
{
    auto* section = new VAccordionWidget(tr("Ground"), QStringLiteral("environment.ground"));
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(5);
    // As with the backplate box, the three check boxes here edit bools in flags, so a change
    // reaches edited only through storeFlags or a similar copy.
    groundShadows = new VCheckBox(tr("Ground Shadows"), &flags.groundShadows);
    // The colour widgets are not bound to a field. The white given here is only a start value
    // until refreshAllControls sets the shadow colour from the settings.
    shadowColor = new VColorWidget(QSize(64, 20), Qt::white);
    shadowColor->setToolTip(tr("Shadow Color"));
    groundReflections = new VCheckBox(tr("Ground Reflections"), &flags.groundReflections);
    flattenGround = new VCheckBox(tr("Flatten Ground"), &flags.flattenGround);
    grid->addWidget(groundShadows, 0, 0, Qt::AlignLeft);
    grid->addWidget(shadowColor, 0, 1, Qt::AlignRight);
    grid->addWidget(groundReflections, 1, 0, 1, 2);
    grid->addWidget(flattenGround, 2, 0, 1, 2);
    section->addLayout(grid);
    groundSize = new VDoubleSliderEdit(tr("Ground Size"), 5.0, 100.0, &edited->ground_size, 1.0f, 1000000.0f);
    groundSize->autoExtendRange = true;
    groundSize->autoShrinkRange = true;
    section->addWidget(groundSize);
    return section;
}

void VEnvironmentPage::connectControls()
{
    connect(contrastSlider, &VDoubleSliderEdit::valueUpdated, this, &VEnvironmentPage::updateGamma);
    connect(brightness, &VDoubleSliderEdit::valueUpdated, this, &VEnvironmentPage::updateBrightness);
    connect(size, &VDoubleSliderEdit::valueUpdated, this, &VEnvironmentPage::updateSize);
    connect(height, &VDoubleSliderEdit::valueUpdated, this, &VEnvironmentPage::updateHeight);
    connect(groundSize, &VDoubleSliderEdit::valueUpdated, this, &VEnvironmentPage::updateGroundSize);
    // Turning the wheel and letting go of it are handled separately: each change goes to
    // updateRotationDynamic, and the release goes to updateRotation, the same slot that a typed
    // number uses.
    connect(wheel, &QtThumbWheel::valueChanged, this, &VEnvironmentPage::updateRotationDynamic);
    connect(wheel, &QtThumbWheel::sliderReleased, this, &VEnvironmentPage::updateRotation);
    connect(rotationNumber, &VDoubleEdit::valueUpdated, this, &VEnvironmentPage::updateRotation);
    // Uses clicked and not toggled. setChecked doesn't emit clicked, so a refresh or an undo can
    // move the radios without running these handlers as if the user had chosen something.
    connect(lightingEnvironment, &QRadioButton::clicked, this, &VEnvironmentPage::updateLightingEnvironment);
    connect(color, &QRadioButton::clicked, this, &VEnvironmentPage::updateColor);
    connect(backplateImage, &QRadioButton::clicked, this, &VEnvironmentPage::updateBackplateImage);
    connect(backgroundColor, qOverload<const QColor&>(&VColorWidget::colorUpdated), this,
            &VEnvironmentPage::setBackgroundColor);
    // A click on the swatch chooses the colour background too.
    connect(backgroundColor, &VColorWidget::clicked, color, &QRadioButton::click);
    connect(shadowColor, qOverload<const QColor&>(&VColorWidget::colorUpdated), this,
            &VEnvironmentPage::setShadowColor);
    connect(adjustBackplate, &VCheckBox::valueUpdated, this, &VEnvironmentPage::adjustBackplateBrightness);
    connect(matchPerspective, &QToolButton::clicked, this, &VEnvironmentPage::openPerspectiveMatcher);
    connect(groundShadows, &VCheckBox::valueUpdated, this,
            qOverload<>(&VEnvironmentPage::updateGroundShadows));
    connect(groundReflections, &VCheckBox::valueUpdated, this,
            qOverload<>(&VEnvironmentPage::updateGroundReflections));
    connect(flattenGround, &VCheckBox::valueUpdated, this,
            qOverload<>(&VEnvironmentPage::updateGroundFlatten));

    connect(context, &VContext::undoAction, this, &VEnvironmentPage::undo);
    // The undo manager, the camera context and the render context may each be absent. The render
    // context is tested last because its absence ends the function, and the connections that don't
    // need it are made by then.
    if (VUndo* undoManager = context->undo())
        connect(undoManager, &VUndo::refreshEnvironmentAndGroundSize, this,
                &VEnvironmentPage::refreshEnvironmentAndGroundSize);
    if (VCameraContext* camera = context->camera())
        connect(camera, &VCameraContext::newCamera, this, &VEnvironmentPage::cameraSelectionChanged);
    VRenderContext* render = context->renderContext();
    if (!render)
        return;
    // Goes through reload, so values read before the first frame are read again once it has been
    // rendered.
    connect(render, &VRenderContext::firstFrameRendered, this, &VEnvironmentPage::reload);
    connect(render, &VRenderContext::performanceModeChanged, this, &VEnvironmentPage::performanceModeUpdated);
    connect(render, &VRenderContext::environmentRotationUpdated, this,
            &VEnvironmentPage::environmentPositionUpdated);
    connect(render, &VRenderContext::environmentImageVisibilityChanged, this,
            &VEnvironmentPage::updateEnvironmentVisibility);
    connect(render, &VRenderContext::environmentImageBrightnessChanged, this,
            &VEnvironmentPage::brightnessUpdated);
    connect(render, &VRenderContext::flattenGroundChanged, this,
            qOverload<bool>(&VEnvironmentPage::updateGroundFlatten));
    connect(render, &VRenderContext::backplateVisibilityChanged, this,
            &VEnvironmentPage::backplateVisibilityUpdated);
    connect(render, &VRenderContext::backplateChanged, this,
            qOverload<const QString&>(&VEnvironmentPage::delayUpdateBackplate));
    connect(render, &VRenderContext::environmentImageChanged, this,
            &VEnvironmentPage::environmentImageUpdated);
}

// ---------------------------------------------------------------- bound flags

void VEnvironmentPage::loadFlags()
{
    // The settings hold these switches as numbers and the check boxes need bools, so any nonzero
    // value counts as on. Call this after filling edited and before updating the boxes.
    flags.groundShadows = edited->ground_shadows != 0;
    flags.groundReflections = edited->ground_reflections != 0;
    flags.flattenGround = edited->flatten_ground != 0;
    flags.adjustBackplate = edited->backplate_fixed != 0;
}

// The way back from loadFlags. It writes all four switches, so flags has to be current for each of
// them, not just for the one that changed.
void VEnvironmentPage::storeFlags()
{
    edited->ground_shadows = flags.groundShadows;
    edited->ground_reflections = flags.groundReflections;
    edited->flatten_ground = flags.flattenGround;
    edited->backplate_fixed = flags.adjustBackplate;
}

bool VEnvironmentPage::backplateControlsShown() const
{
    // Asks isHidden and not isVisible, because isVisible is also false whenever the page itself is
    // not on screen. An empty list counts as not shown.
    return !backplateControls.isEmpty() && !backplateControls.first()->isHidden();
}

void VEnvironmentPage::showBackplateControls(bool shown)
{
    for (QWidget* control : backplateControls)
        control->setVisible(shown);
}

void VEnvironmentPage::setRadiosFromFlags()
{
    // The radios share one group: at most one is checked, and the backplate wins.
    if (edited->backplate_visible)
        backplateImage->setChecked(true);
    else if (edited->environment_visible)
        lightingEnvironment->setChecked(true);
    else
        color->setChecked(true);
}

// ---------------------------------------------------------------- show and reload

void VEnvironmentPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Looked up at every show, not only the first, so the button's style follows the plugins found
    // at that time.
    const bool offered = !scanHdrPlugins().isEmpty();
    hdri->setToolButtonStyle(offered ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    // If the render API was not there at an earlier show, initialised is still false and the read
    // is tried again here.
    if (!initialised)
        refreshFromEngine();
}

// Reads the engine's state into edited and then brings the controls in line. The order matters:
// the bound controls show whatever their variable holds, so the settings, flags and rotation have
// to be in place before any updateValue call.
void VEnvironmentPage::refreshFromEngine()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    api->get_settings(edited.get(), tvkRT_settings_mask(kEnvironmentPageMask), RTX_NONE);
    loadFlags();
    // The shown and the committed angle start out equal, as no turn is in progress after a fresh
    // read.
    rotation = committedRotation = context->renderContext()->environmentRotation();
    *saved = *edited;

    groundShadows->updateValue();
    groundReflections->updateValue();
    flattenGround->updateValue();
    setRadiosFromFlags();
    const char* plate = api->backplate();
    // The flag alone is not enough: a backplate is shown only if the engine also has a path for
    // it.
    if (edited->backplate_visible && plate && *plate) {
        backplateUpdated(QString::fromUtf8(plate));
    } else {
        backplateName->clear();
        // Corrects the radio that setRadiosFromFlags may have set to the backplate. With
        // backplate_visible on, no path and environment_visible on, Lighting Environment ends up
        // checked.
        if (!edited->environment_visible)
            color->setChecked(true);
        else
            lightingEnvironment->setChecked(true);
    }
    backgroundColor->setColor(colourOf(edited->background_color));
    // Follows the checked radio and not the flag, so it has to come after the correction above.
    showBackplateControls(backplateImage->isChecked());
    adjustBackplate->updateValue();
    refreshAllControls();

    // The picture is fetched from the event loop 100 ms later, so this refresh doesn't wait for
    // it. Since the page is the timer's receiver, the call is dropped if the page is destroyed
    // first.
    if (!context->renderContext()->environmentImage().isEmpty())
        QTimer::singleShot(100, this, &VEnvironmentPage::delayLoadEnvironmentImage);
    // Set at the very end, so the early return without an API leaves the page marked as unread.
    initialised = true;
}

void VEnvironmentPage::refreshAllControls()
{
    // Has to come before the loop, because the contrast slider shows this member and not the
    // gamma. A gamma of 1 puts it at 1.
    contrast = contrastFromGamma(edited->environment_gamma);
    for (VDoubleSliderEdit* control : {contrastSlider, brightness, height, size, groundSize})
        control->updateValue();
    setWheelSilently(rotation);
    rotationNumber->updateValue();
    shadowColor->setColor(colourOf(edited->shadow_color));
}

void VEnvironmentPage::reload()
{
    // A hidden page is only marked as out of date, and its next showEvent does the reading.
    // Several reloads while it is hidden therefore cost one read.
    initialised = false;
    if (isVisible())
        refreshFromEngine();
}

void VEnvironmentPage::cameraSelectionChanged()
{
    // A camera may bring its own environment: read once the render thread has applied it.
    if (tvkRT_api* api = context->realtimeApi())
        api->wait_for_commands();
    reload();
}

void VEnvironmentPage::performanceModeUpdated(bool on)
{
    if (tvkRT_api* api = context->realtimeApi()) {
        // Only the two ground switches are requested, so the page's other values in edited are not
        // asked for again.
        api->get_settings(edited.get(), tvkRT_settings_mask(RTSET_GROUND_SHADOWS | RTSET_GROUND_REFLECTIONS),
                          RTX_NONE);
        // Copies just the two values that were read; loadFlags would overwrite the other two flags
        // from edited as well.
        flags.groundShadows = edited->ground_shadows != 0;
        flags.groundReflections = edited->ground_reflections != 0;
    }
    groundShadows->updateValue();
    groundReflections->updateValue();
    // Both boxes are locked while performance mode is on and can be used again when it ends.
    groundShadows->setEnabled(!on);
    groundReflections->setEnabled(!on);
}

void VEnvironmentPage::refreshEnvironmentAndGroundSize(float environmentSize, float groundSizeValue)
{
    // The sliders point at these two fields, so writing them and calling updateValue is all it
    // takes. Nothing is sent to the render API from here.
    edited->environment_size = environmentSize;
    edited->ground_size = groundSizeValue;
    size->updateValue();
    groundSize->updateValue();
}

// ---------------------------------------------------------------- undo

void VEnvironmentPage::undo(VUndo_elem* element)
{
    // Brings the page in line with an undone step, chosen by the element's type. This function
    // itself writes no settings to the render API; it updates edited, the flags and the controls.
    if (!element)
        return;
    switch (element->type) {
    case UndoEnvironment:
        environmentImageUpdated(QString::fromUtf8(element->path));
        break;
    case UndoBackplate:
        // No picture before: the name goes; the background flags restored with it set the radios.
        if (element->path.isEmpty()) {
            backplateName->clear();
            backplateName->setToolTip(QString());
        } else {
            backplateUpdated(QString::fromUtf8(element->path));
        }
        break;
    case UndoEnvironmentTransform:
        // Both angles take the restored value, so that the committed one doesn't keep the angle
        // that was just undone.
        rotation = committedRotation = element->angle;
        setWheelSilently(rotation);
        rotationNumber->updateValue();
        break;
    case UndoSettings: {
        // The mask says which fields of the element's settings count. The others are ignored, so
        // values that this step did not change stay as they are on the page.
        const uint32_t mask = element->mask;
        const tvkRT_settings& old = element->settings;
        // Each row ties a mask bit to the flag, the old value and the box that shows it. A new
        // check box on this page needs a row here, or undo will leave it behind.
        const struct {
            uint32_t bit;
            bool* flag;
            uint8_t value;
            VCheckBox* box;
        } boxes[] = {
            {RTSET_GROUND_SHADOWS, &flags.groundShadows, old.ground_shadows, groundShadows},
            {RTSET_GROUND_REFLECTIONS, &flags.groundReflections, old.ground_reflections, groundReflections},
            {RTSET_FLATTEN_GROUND, &flags.flattenGround, old.flatten_ground, flattenGround},
            {RTSET_ADJUST_BACKPLATE, &flags.adjustBackplate, old.backplate_fixed, adjustBackplate},
        };
        for (const auto& box : boxes) {
            if (!(mask & box.bit))
                continue;
            *box.flag = box.value != 0;
            box.box->updateValue();
        }
        // Runs once after the loop. Flags outside the mask are written back with their current
        // values, so only the restored ones differ.
        storeFlags();
        // The same table for the plain numbers. With only RTSET_GROUND_SIZE in the mask, the first
        // three rows are skipped and just the ground size field and its slider change.
        const struct {
            uint32_t bit;
            float* field;
            float value;
            VDoubleSliderEdit* control;
        } numbers[] = {
            {RTSET_ENVIRONMENT_BRIGHTNESS, &edited->environment_brightness, old.environment_brightness,
             brightness},
            {RTSET_ENVIRONMENT_HEIGHT, &edited->environment_height, old.environment_height, height},
            {RTSET_ENVIRONMENT_SIZE, &edited->environment_size, old.environment_size, size},
            {RTSET_GROUND_SIZE, &edited->ground_size, old.ground_size, groundSize},
        };
        for (const auto& number : numbers) {
            if (!(mask & number.bit))
                continue;
            *number.field = number.value;
            number.control->updateValue();
        }
        // Kept out of the table because the slider shows a converted value: the old gamma goes
        // into edited, and the contrast is worked out from it. An old gamma of 0.5 puts the slider
        // at 2.
        if (mask & RTSET_ENVIRONMENT_GAMMA) {
            edited->environment_gamma = old.environment_gamma;
            contrast = contrastFromGamma(edited->environment_gamma);
            contrastSlider->updateValue();
        }
        if (mask & RTSET_BACKGROUND_COLOR) {
            // The colour is an array inside the settings, which can't be assigned directly, so its
            // elements are copied one by one.
            std::copy(std::begin(old.background_color), std::end(old.background_color),
                      edited->background_color);
            backgroundColor->setColor(colourOf(edited->background_color));
        }
        if (mask & RTSET_SHADOW_COLOR) {
            std::copy(std::begin(old.shadow_color), std::end(old.shadow_color), edited->shadow_color);
            shadowColor->setColor(colourOf(edited->shadow_color));
        }
        // Either bit restores both flags, because the radio depends on the pair. If both old flags
        // are 0, the colour radio is checked.
        if (mask & kBackgroundMask) {
            edited->environment_visible = old.environment_visible;
            edited->backplate_visible = old.backplate_visible;
            setRadiosFromFlags();
            tvkRT_api* api = context->realtimeApi();
            // The path comes from the engine, as it is now, and not from the element. Without an
            // API it counts as no picture and the name is cleared.
            const char* plate = api ? api->backplate() : nullptr;
            if (edited->backplate_visible && plate && *plate)
                backplateUpdated(QString::fromUtf8(plate));
            else
                backplateName->clear();
            // Has to follow setRadiosFromFlags, since it shows or hides the controls by the radio
            // that was just set.
            showBackplateControls(backplateImage->isChecked());
        }
        *saved = *edited;
        break;
    }
    default:
        break;
    }
    // Sent for every non-null element, including types that the switch passes over, and only after
    // the page's own values are restored.
    if (VRenderContext* render = context->renderContext())
        render->emitEnvironmentSettingsUpdated();
}
