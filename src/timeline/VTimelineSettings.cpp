/*
 * Puts the timeline's frame rate, time unit and preview limits into a dialog and writes them back
 * when the user confirms. The constructor builds two groups, each reading its starting values
 * through the context and falling back to fixed defaults where the timeline or configuration is
 * absent. Nothing is stored while the user edits. accept() first has the rate checked, then asks
 * about a high one, and only after both steps stores the preview limits, the rate and the unit, so
 * cancelling or declining leaves the old values in place.
 */
#include "VTimelineSettings.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFinalRenderContext.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VTimelineContext.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

VTimelineSettings::VTimelineSettings(VContext* context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), context(context)
{
    setWindowTitle(tr("Timeline settings"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(makeTimelineGroup());
    layout->addWidget(makePreviewGroup());
    layout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &VTimelineSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VTimelineSettings::reject);
    layout->addWidget(buttons);
}

QWidget* VTimelineSettings::makeTimelineGroup()
{
    VTimelineContext* timeline = context ? context->timeline() : nullptr;
    auto* group = new QGroupBox(tr("Timeline settings"));
    auto* grid = new QGridLayout(group);
    fpsCombo = new QComboBox;
    // Must come before the completer is cleared, because the completer belongs to the line edit
    // that an editable combo box creates.
    fpsCombo->setEditable(true);
    // A typed rate stays as typed: "6" is not completed to the listed "60".
    fpsCombo->setCompleter(nullptr);
    fpsCombo->addItems({QStringLiteral("12"), QStringLiteral("15"), QStringLiteral("24"),
                        QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("60")});
    auto* validator = new QDoubleValidator(kMinimumFps, kMaximumFps, 3, fpsCombo);
    validator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale fixes the decimal point, matching QString::number below and the parse in
    // readFps. With a comma locale the validator would refuse "23.976".
    validator->setLocale(QLocale::c());
    fpsCombo->setValidator(validator);
    const double fps = timeline ? timeline->fps() : VTimelineContext::kDefaultFps;
    // Set as text, not as a list index, so that a rate outside the list, such as 23.976, is shown
    // too. Six significant digits turn 29.97003 into "29.97".
    fpsCombo->setEditText(QString::number(fps, 'g', 6));
    grid->addWidget(new QLabel(tr("FPS")), 0, 0);
    grid->addWidget(fpsCombo, 0, 1);

    unitCombo = new QComboBox;
    unitCombo->addItems({tr("Seconds"), tr("Frames")});
    // The list positions equal the unit numbers, 0 for seconds and 1 for frames. A unit other than
    // 1 shows as seconds.
    unitCombo->setCurrentIndex(timeline && timeline->unit() == 1 ? 1 : 0);
    grid->addWidget(new QLabel(tr("Timeline unit")), 1, 0);
    grid->addWidget(unitCombo, 1, 1);
    return group;
}

QWidget* VTimelineSettings::makePreviewGroup()
{
    // Without a configuration (a headless context) the values a new configuration starts with.
    VConfigurationContext* configuration = context ? context->configuration() : nullptr;
    const float seconds = configuration ? configuration->maxPreviewTime : 2.5f;
    const int samples = configuration ? configuration->maxPreviewFrames : 8;
    // Only a stored 0 selects the time limit. Other numbers become 1, so the lookup by id further
    // down finds a button.
    const int mode = configuration && configuration->maxPreviewMode == 0 ? 0 : 1;

    auto* group = new QGroupBox(tr("Preview settings"));
    auto* grid = new QGridLayout(group);
    modeGroup = new QButtonGroup(this);
    auto* byTime = new QRadioButton(tr("Max seconds per frame"));
    auto* bySamples = new QRadioButton(tr("Max samples per frames"));
    // The ids are the very numbers kept in maxPreviewMode, which lets accept() store checkedId()
    // unchanged.
    modeGroup->addButton(byTime, 0);
    modeGroup->addButton(bySamples, 1);

    secondsSpin = new QDoubleSpinBox;
    // The range is set before the value because the spin box clamps to it: a stored 45 shows as
    // 30, and confirming the dialog then stores 30.
    secondsSpin->setRange(0.5, 30.0);
    secondsSpin->setSingleStep(0.5);
    secondsSpin->setValue(seconds);
    samplesSpin = new QSpinBox;
    samplesSpin->setRange(1, 64);
    samplesSpin->setSingleStep(4);
    samplesSpin->setKeyboardTracking(false);
    samplesSpin->setValue(samples);
    grid->addWidget(byTime, 0, 0);
    grid->addWidget(secondsSpin, 0, 1);
    grid->addWidget(bySamples, 1, 0);
    grid->addWidget(samplesSpin, 1, 1);

    modeGroup->button(mode)->setChecked(true);
    // Checking a button from code does not emit idClicked, so the first enabled state has to be
    // set by a direct call.
    buttonClicked(mode);
    connect(modeGroup, &QButtonGroup::idClicked, this, &VTimelineSettings::buttonClicked);
    return group;
}

void VTimelineSettings::buttonClicked(int id)
{
    // The disabled box keeps its number, and accept() stores both, so the limit not in use is
    // still there when the user switches back.
    secondsSpin->setEnabled(id == 0);
    samplesSpin->setEnabled(id != 0);
}

bool VTimelineSettings::readFps(double& fps)
{
    // The validator lets an empty text or a rate below 1 stand while typing; such a rate would
    // reach every frame conversion.
    bool ok = false;
    // fps is written even when the check fails (an empty text gives 0), so callers may use it only
    // after a true result. " 24 " is taken as 24, while "0.5" parses but is refused by the range
    // test.
    fps = QLocale::c().toDouble(fpsCombo->currentText().trimmed(), &ok);
    if (ok && std::isfinite(fps) && fps >= kMinimumFps && fps <= kMaximumFps)
        return true;
    VPromptService::warning(
        tr("Please enter a frame rate from %1 to %2 frames per second.").arg(kMinimumFps).arg(kMaximumFps),
        this, tr("FPS"));
    return false;
}

void VTimelineSettings::accept()
{
    double fps = 0.0;
    if (!readFps(fps))
        return;
    // Exactly 60 passes unasked; 60.5 brings up the question. An answer other than Yes returns
    // before anything is stored and leaves the dialog open.
    if (fps > kQuestionedFps &&
        VPromptService::question(
            tr("You have chosen a FPS higher than 60.\nAre you sure you want to continue?"),
            VPromptService::Yes | VPromptService::No, VPromptService::No, this,
            tr("FPS")) != VPromptService::Yes)
        return;

    if (VConfigurationContext* configuration = context ? context->configuration() : nullptr) {
        configuration->set(&VConfigurationContext::maxPreviewTime, float(secondsSpin->value()));
        configuration->set(&VConfigurationContext::maxPreviewFrames, samplesSpin->value());
        configuration->set(&VConfigurationContext::maxPreviewMode, modeGroup->checkedId());
    }
    storeFps(fps);
    if (unitCombo->currentText() == tr("Seconds"))
        context->timeline()->setUnit(0);
    else if (unitCombo->currentText() == tr("Frames"))
        context->timeline()->setUnit(1);
    // 1 is QDialog::Accepted, so the dialog closes with the same result the base accept() would
    // give.
    done(1);
}

void VTimelineSettings::storeFps(double fps)
{
    // The rate has three holders, and each is updated only if it exists. The first two take it as
    // a float; the timeline context gets the full double.
    VRenderContext* render = context ? context->renderContext() : nullptr;
    if (tvkRT_api* api = render ? render->currentApi() : nullptr) {
        // The struct starts zeroed and only the frame rate is filled in, so the flag passed along
        // must name just that field.
        tvkRT_settings settings{};
        settings.frames_per_second = float(fps);
        api->set_settings(&settings, RTSET_FRAME_RATE, RTX_NONE);
    }
    if (render)
        render->finalRender()->set(&VRender_parm::fps, float(fps));
    if (VTimelineContext* timeline = context ? context->timeline() : nullptr)
        timeline->setFps(fps);
}
