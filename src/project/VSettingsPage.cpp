// The settings page's controls, what it reads from the render API and its show handling.
#include "VSettingsPage.h"

#include "VAccordionButton.h"
#include "VAccordionWidget.h"
#include "VCheckBox.h"
#include "VColorGamma.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VGuiHelpers.h"
#include "VIntegerSliderEdit.h"
#include "VRenderContext.h"
#include "VResolutionPreset.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Everything the page shows apart from the extra values.
constexpr uint32_t kSettingsPageMask =
    RTSET_RESOLUTION | RTSET_IMAGE_ADJUST | RTSET_RAY_BOUNCES | RTSET_SHADOW_QUALITY | RTSET_SHARP_SHADOWS |
    RTSET_GLOBAL_ILLUMINATION | RTSET_GROUND_ILLUMINATION | RTSET_KEEP_ASPECT;
constexpr int kMinimumResolution = 128;
constexpr int kMaximumResolution = 1000000;

// The validator holds back editingFinished for unacceptable input, so a typed 64 does not reach
// resolutionUpdated. It does not restrict setText, which shows whatever size the settings hold.
// The edit owns its validator.
QLineEdit* resolutionEdit()
{
    auto* edit = new QLineEdit;
    edit->setFixedSize(60, 24);
    edit->setValidator(new QIntValidator(kMinimumResolution, kMaximumResolution, edit));
    return edit;
}

} // namespace

// The controls are handed the addresses of members of edited and flags. Both must therefore stay
// where they are for the life of the page: new values are assigned into them, and the edited
// object is not exchanged for another.
VSettingsPage::VSettingsPage(VContext* owner, QWidget* parent)
    : QWidget(parent), context(owner), edited(std::make_unique<tvkRT_settings>()),
      saved(std::make_unique<tvkRT_settings>())
{
    // Reading comes first because buildControls puts the width and height straight into the
    // fields. The copy in saved then starts out equal to edited.
    readSettings();
    *saved = *edited;
    buildControls();
    connectControls();
}

VSettingsPage::~VSettingsPage() = default;

// Fills edited, the indirect bounce count and the flags from the render API. Without an API it
// returns early and they all keep what they held.
void VSettingsPage::readSettings()
{
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    api->get_settings(edited.get(), tvkRT_settings_mask(kSettingsPageMask), RTX_NONE);
    api->get_settings(edited.get(), tvkRT_settings_mask(RTSET_EXTRA), RTX_LOCK_RESOLUTION);
    // This has to be the last extra value read into edited, because loadFlags takes extra.b as the
    // focused caustics flag.
    api->get_settings(edited.get(), tvkRT_settings_mask(RTSET_EXTRA), RTX_FOCUSED_CAUSTICS);
    // The bounce count is also delivered in extra, so it is read into a separate struct; reading
    // it into edited would disturb the caustics value kept there.
    tvkRT_settings bounces{};
    api->get_settings(&bounces, tvkRT_settings_mask(RTSET_EXTRA), RTX_INDIRECT_BOUNCES);
    indirectBounceCount = bounces.extra.i;
    loadFlags();
}

// Reads one extra value into a local struct, which leaves edited and its caustics value untouched.
// Without an API the answer comes from the freshly initialised struct.
bool VSettingsPage::readExtraFlag(int code) const
{
    tvkRT_settings value{};
    if (tvkRT_api* api = context->realtimeApi())
        api->get_settings(&value, tvkRT_settings_mask(RTSET_EXTRA), code);
    return value.extra.b != 0;
}

// The check boxes are bound to the members of flags, not to the settings struct, so values read
// from the API reach them through this copy. storeFlags is the way back, and a new flag needs a
// line in both.
void VSettingsPage::loadFlags()
{
    flags.keepAspect = edited->keep_aspect != 0;
    flags.lockResolution = edited->lock_resolution != 0;
    flags.sharpShadows = edited->sharp_shadows != 0;
    flags.globalIllumination = edited->global_illumination != 0;
    flags.groundIllumination = edited->ground_illumination != 0;
    flags.focusedCaustics = edited->extra.b != 0;
}

// Must run before edited is handed on if the boxes have changed, since a click changes flags and
// not the struct. The caustics flag goes to extra.b, so this replaces any other extra value held
// there.
void VSettingsPage::storeFlags()
{
    edited->keep_aspect = flags.keepAspect;
    edited->lock_resolution = flags.lockResolution;
    edited->sharp_shadows = flags.sharpShadows;
    edited->global_illumination = flags.globalIllumination;
    edited->ground_illumination = flags.groundIllumination;
    edited->extra.b = flags.focusedCaustics;
}

void VSettingsPage::buildControls()
{
    auto* configuration = context->configuration();
    // Without a configuration the experimental controls are left out. The choice is made once,
    // while the page is built.
    const bool experimental = configuration && configuration->experimentalFeatures;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With no horizontal bar, the contents have to fit the width of the page; the resizable
    // setting above lets them follow it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* contents = new QWidget;
    // The layout is installed before setWidget, as QScrollArea requires; the rows added to it
    // later still appear.
    auto* layout = new QVBoxLayout(contents);
    scroll->setWidget(contents);

    layout->addSpacing(10);
    layout->addWidget(buildResolutionRow());

    // The box works on the flag behind this pointer, which is why refreshFlagBoxes can update it
    // without passing a value.
    lockAspect = new VCheckBox(tr("Lock Aspect"), &flags.keepAspect);
    lockResolution = new VCheckBox(tr("Lock Resolution"), &flags.lockResolution);
    auto* locks = new QHBoxLayout;
    locks->addStretch();
    locks->addWidget(lockAspect);
    locks->addSpacing(20);
    locks->addWidget(lockResolution);
    locks->addStretch();
    layout->addLayout(locks);
    layout->addSpacing(10);
    layout->addWidget(dividerLine());

    auto* adjustments = new VAccordionWidget(tr("Adjustments"), QStringLiteral("settings.adjustments"));
    brightness = new VDoubleSliderEdit(tr("Brightness"), 0.0, 5.0, &edited->brightness, 0.0f, 1000.0f);
    gamma = new VDoubleSliderEdit(tr("Gamma"), 0.0, 5.0, &edited->gamma, 0.0f, 5.0f);
    adjustments->addWidget(brightness);
    adjustments->addWidget(gamma);
    adjustments->addSpacing(10);
    layout->addWidget(adjustments);
    layout->addWidget(dividerLine());

    auto* advancedButton = new VAccordionButton(tr("Advanced"), QStringLiteral("settings.advanced"));
    performance = new QRadioButton(tr("Performance"));
    quality = new QRadioButton(tr("Quality"));
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(advancedButton);
    modeRow->addWidget(performance);
    modeRow->addWidget(quality);
    layout->addLayout(modeRow);
    QWidget* advanced = buildAdvancedBlock(experimental);
    // The signal covers later opening and closing; the call after it applies the state the button
    // starts with.
    connect(advancedButton, &VAccordionButton::widgetVisible, advanced, &QWidget::setVisible);
    advanced->setVisible(advancedButton->isOpen());
    layout->addWidget(advanced);
    layout->addWidget(dividerLine());
    layout->addStretch();

    // The two radio buttons share a parent by now, so they exclude each other. The page starts in
    // quality mode whatever the render context uses, and refreshOnShow passes that choice on. No
    // handler runs, because connectControls comes later.
    quality->setChecked(true);
    QFont bold = quality->font();
    bold.setWeight(QFont::Bold);
    quality->setFont(bold);
}

// Takes its numbers from edited, so readSettings has to run before it.
QWidget* VSettingsPage::buildResolutionRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    widthField = resolutionEdit();
    heightField = resolutionEdit();
    widthField->setText(QString::number(edited->width));
    heightField->setText(QString::number(edited->height));
    auto* times = new QLabel(QStringLiteral("X"));
    times->setAlignment(Qt::AlignVCenter);

    presetsButton = new QToolButton;
    presetsButton->setFixedHeight(20);
    presetsButton->setText(tr("Presets") + QStringLiteral("  "));
    // InstantPopup opens the menu on a plain press; the button has no action of its own, and the
    // choice arrives through the menu's triggered signal.
    presetsButton->setPopupMode(QToolButton::InstantPopup);
    presets = new QMenu(presetsButton);
    VResolutionPreset::fillMenu(presets);
    presetsButton->setMenu(presets);

    layout->addStretch();
    layout->addWidget(new QLabel(tr("Resolution")));
    layout->addWidget(widthField);
    layout->addWidget(times);
    layout->addWidget(heightField);
    layout->addWidget(presetsButton);
    layout->addStretch();
    return row;
}

// Builds the part that the Advanced button folds away. The sliders and the flag boxes are bound to
// the page's data, so they need no value here.
QWidget* VSettingsPage::buildAdvancedBlock(bool experimental)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->addSpacing(5);
    rayBounces = new VIntegerSliderEdit(tr("Ray Bounces"), 0, 64, &edited->ray_bounces, 0, 256);
    layout->addWidget(rayBounces);
    // Without experimental features this slider is not created, so every use of the pointer
    // elsewhere has to test it first.
    if (experimental) {
        indirectBouncesSlider =
            new VIntegerSliderEdit(tr("Indirect Bounces"), 0, 64, &indirectBounceCount, 0, 256);
        layout->addWidget(indirectBouncesSlider);
    }
    shadowQuality =
        new VDoubleSliderEdit(tr("Shadow Quality"), 1.0, 5.0, &edited->shadow_quality, 1.0f, 5.0f);
    layout->addWidget(shadowQuality);
    selfShadows = new VCheckBox(tr("Self Shadows"), &flags.sharpShadows);
    globalIllumination = new VCheckBox(tr("Global Illumination"), &flags.globalIllumination);
    groundIllumination = new VCheckBox(tr("Ground Illumination"), &flags.groundIllumination);
    focusedCaustics = new VCheckBox(tr("Focused Caustics"), &flags.focusedCaustics);
    // These two are plain check boxes without a bound flag. refreshControls does not reach them,
    // and refreshOnShow sets them itself from the extra values.
    renderNurbs = new QCheckBox(tr("Render NURBS"));
    motionBlur = new QCheckBox(tr("Motion Blur"));
    for (QWidget* box : {static_cast<QWidget*>(selfShadows), static_cast<QWidget*>(globalIllumination),
                         static_cast<QWidget*>(groundIllumination), static_cast<QWidget*>(focusedCaustics),
                         static_cast<QWidget*>(renderNurbs), static_cast<QWidget*>(motionBlur)})
        layout->addWidget(box);
    layout->addSpacing(10);
    return block;
}

// Runs after buildControls, because it needs the finished widgets. Signals from the controls are
// connected first and those of the context and the render context last.
void VSettingsPage::connectControls()
{
    // intensityUpdated has two overloads, so the one to connect must be named: the version without
    // arguments serves the sliders, the one with two floats serves the render context.
    connect(brightness, &VDoubleSliderEdit::valueUpdated, this,
            qOverload<>(&VSettingsPage::intensityUpdated));
    connect(gamma, &VDoubleSliderEdit::valueUpdated, this, qOverload<>(&VSettingsPage::intensityUpdated));
    connect(shadowQuality, &VDoubleSliderEdit::valueUpdated, this, &VSettingsPage::shadowQualityUpdated);
    connect(rayBounces, &VIntegerSliderEdit::valueUpdated, this, &VSettingsPage::rayBounceUpdated);
    if (indirectBouncesSlider)
        connect(indirectBouncesSlider, &VIntegerSliderEdit::valueUpdated, this,
                &VSettingsPage::indirectBounceUpdated);
    // clicked comes once, from the button the user pressed. toggled would come from both buttons
    // at each change of mode, and also from setChecked in code.
    connect(performance, &QRadioButton::clicked, this, &VSettingsPage::qualityUpdated);
    connect(quality, &QRadioButton::clicked, this, &VSettingsPage::qualityUpdated);
    connect(lockAspect, &VCheckBox::valueUpdated, this, &VSettingsPage::keepAspectUpdated);
    connect(lockResolution, &VCheckBox::valueUpdated, this, &VSettingsPage::lockResolutionUpdated);
    connect(widthField, &QLineEdit::editingFinished, this, &VSettingsPage::resolutionUpdated);
    connect(heightField, &QLineEdit::editingFinished, this, &VSettingsPage::resolutionUpdated);
    connect(selfShadows, &VCheckBox::valueUpdated, this, &VSettingsPage::detailedShadowsUpdated);
    connect(globalIllumination, &VCheckBox::valueUpdated, this,
            qOverload<>(&VSettingsPage::detailedIndirectIlluminationUpdated));
    connect(groundIllumination, &VCheckBox::valueUpdated, this,
            &VSettingsPage::groundIndirectIlluminationUpdated);
    connect(focusedCaustics, &VCheckBox::valueUpdated, this, &VSettingsPage::focusedCausticsUpdated);
    // clicked is not emitted by setChecked, so refreshOnShow can set these two boxes without
    // starting their handlers.
    connect(motionBlur, &QCheckBox::clicked, this, &VSettingsPage::onMotionBlurClicked);
    connect(renderNurbs, &QCheckBox::clicked, this, &VSettingsPage::checkNurbsRender);
    connect(presets, &QMenu::triggered, this, &VSettingsPage::resolutionPresetAction);

    // Connected ahead of the test below, so undo reaches the page even without a render context.
    connect(context, &VContext::undoAction, this, &VSettingsPage::undo);
    VRenderContext* render = context->renderContext();
    if (!render)
        return;
    connect(render, &VRenderContext::performanceModeChanged, this, &VSettingsPage::performanceModeUpdated);
    connect(render, &VRenderContext::detailedIndirectIlluminationChanged, this,
            qOverload<bool>(&VSettingsPage::detailedIndirectIlluminationUpdated));
    connect(render, &VRenderContext::sharpShadowsChanged, this, &VSettingsPage::sharpShadowsUpdated);
    connect(render, &VRenderContext::realtimeImageIntensityChanged, this,
            qOverload<float, float>(&VSettingsPage::intensityUpdated));
    connect(render, &VRenderContext::NURBSRendering, this, &VSettingsPage::updateNurbsCheck);
    // The first frame may come after the page was shown, so the values are read again then.
    connect(render, &VRenderContext::firstFrameRendered, this, &VSettingsPage::reload);
    connect(render, &VRenderContext::realtimeResolutionChanged, this, &VSettingsPage::resolutionChanged);
}

// Copies the current data into the controls and reads nothing from the API, so readSettings has to
// come first.
void VSettingsPage::refreshControls()
{
    // setText does not emit editingFinished, so filling the fields does not come back through
    // resolutionUpdated.
    widthField->setText(QString::number(edited->width));
    heightField->setText(QString::number(edited->height));
    for (VDoubleSliderEdit* slider : {brightness, gamma, shadowQuality})
        slider->updateValue();
    rayBounces->updateValue();
    if (indirectBouncesSlider)
        indirectBouncesSlider->updateValue();
    refreshFlagBoxes();
}

// The boxes look at flags, so loadFlags must have run after any change to edited.
void VSettingsPage::refreshFlagBoxes()
{
    for (VCheckBox* box :
         {lockAspect, lockResolution, selfShadows, globalIllumination, groundIllumination, focusedCaustics})
        box->updateValue();
}

void VSettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshOnShow();
}

// Brings the page into step with the renderer in both directions: the settings are read from the
// API, while the performance mode is pushed from the radio buttons to the render context.
void VSettingsPage::refreshOnShow()
{
    readSettings();
    renderNurbs->setChecked(readExtraFlag(RTX_NURBS));
    *saved = *edited;
    // The display gamma follows the value just read, so this cannot move above readSettings.
    VCOLOR::setGamma(edited->gamma);
    refreshControls();
    // The page's own choice wins here: with Performance checked the context is set to true, with
    // Quality to false, whatever mode it had.
    if (VRenderContext* render = context->renderContext()) {
        if (performance->isChecked())
            render->setPerformanceMode(true);
        else if (quality->isChecked())
            render->setPerformanceMode(false);
    }
    motionBlur->setChecked(readExtraFlag(RTX_MOTION_BLUR));
    // A scene without NURBS parts has nothing to switch; a later scene with them enables it.
    const tvkScene_manager* scene = context->sceneManager();
    // Without NURBS data the box is cleared even if the flag read above was set. Only the box
    // changes; nothing is written to the API here.
    const bool hasNurbs = scene && scene->nurbs_data;
    if (!hasNurbs)
        renderNurbs->setChecked(false);
    renderNurbs->setEnabled(hasNurbs);
}

void VSettingsPage::reload()
{
    // A hidden page can skip this, because showEvent runs the same refresh when it next appears.
    if (isVisible())
        refreshOnShow();
}
