/*
 * Switches between the three output pages and writes the user's choices to the render context and
 * the configuration. A click on an output button reaches renderModeClicked through the button
 * group, which sets the turntable flag and turns the stack; the constructor, rebind and
 * updateAnimationButton click a button in code to take the same path. The run mode is separate: it
 * is kept in `mode` and announced by renderMode together with the mode before it. Button ids,
 * stack indexes and Output values are the same numbers and must stay so.
 */
#include "VRenderMainTab.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VPromptService.h"
#include "VRenderAnimationWidget.h"
#include "VRenderContext.h"
#include "VRenderImageWidget.h"
#include "VRenderVRWidget.h"
#include "VRenderRecord.h"
#include "VTimelineContext.h"
#include "VTurntableServices.h"
#include "VVRSettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

// The order matters: the click at the end runs renderModeClicked, which needs the stack, the
// output buttons and the mode buttons, and gets there only once idClicked is connected.
VRenderMainTab::VRenderMainTab(VContext* context, QWidget* parent) : QWidget(parent), context(context)
{
    imageWidget = new VRenderImageWidget(context);
    animationWidget = new VRenderAnimationWidget(context);
    vrWidget = new VRenderVRWidget(context);
    connect(imageWidget, &VRenderImageWidget::refreshRegion, this, &VRenderMainTab::refreshRegion);
    connect(animationWidget, &VRenderAnimationWidget::updateAnimationButton, this,
            &VRenderMainTab::updateAnimationButton);
    connect(animationWidget, &VRenderAnimationWidget::refreshRegion, this, &VRenderMainTab::refreshRegion);
    stack = new QStackedWidget(this);
    stack->addWidget(imageWidget);
    stack->addWidget(animationWidget);
    stack->addWidget(vrWidget);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildOutputButtons());
    layout->addWidget(stack, 1);
    layout->addWidget(buildPerformanceGroup());
    layout->addWidget(buildModeGroup());

    connect(outputs, &QButtonGroup::idClicked, this, &VRenderMainTab::renderModeClicked);
    const VRender_parm* parm = record();
    // setChecked() would not emit idClicked. click() does, even for Still Image, which is checked
    // already, so the page and the turntable flag are set in either case.
    outputButtons[parm && parm->animation_rendering ? Animation : StillImage]->click();
}

QWidget* VRenderMainTab::buildOutputButtons()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    outputs = new QButtonGroup(this);
    const char* labels[3] = {"Still Image", "Animation", "VistrelVR"};
    for (int id = 0; id < 3; ++id) {
        outputButtons[id] = new QPushButton(tr(labels[id]), row);
        outputButtons[id]->setCheckable(true);
        // Keeps Enter in a dialog field from pressing one of these; push buttons inside a QDialog
        // are auto-default otherwise.
        outputButtons[id]->setAutoDefault(false);
        outputs->addButton(outputButtons[id], id);
    }
    outputButtons[StillImage]->setChecked(true);
    // The turntable output needs the turntable feature's steps.
    outputButtons[Turntable]->setEnabled(VTurntableServices::current() != nullptr);
    layout->addStretch();
    layout->addWidget(outputButtons[StillImage]);
    layout->addSpacing(10);
    layout->addWidget(outputButtons[Animation]);
    layout->addSpacing(10);
    layout->addWidget(outputButtons[Turntable]);
    layout->addStretch();
    return row;
}

QWidget* VRenderMainTab::buildPerformanceGroup()
{
    auto* group = new QGroupBox(tr("Performance"), this);
    auto* layout = new QHBoxLayout(group);
    useRealtime = new QCheckBox(tr("Use Realtime Settings"), group);
    cores = new QComboBox(group);
    layout->addWidget(useRealtime);
    layout->addSpacing(20);
    layout->addWidget(new QLabel(tr("CPU"), group));
    layout->addWidget(cores);
    layout->addStretch();
    const VConfigurationContext* configuration = context ? context->configuration() : nullptr;
    const bool realtimeCores = configuration && configuration->useRealtimeCoresSetting;
    useRealtime->setChecked(realtimeCores);
    cores->setDisabled(realtimeCores);
    fillCoreList(VConfigurationContext::usableCores());
    // clicked and activated report user actions only, so setting the box or filling the list in
    // code writes nothing to the configuration.
    connect(useRealtime, &QCheckBox::clicked, this, &VRenderMainTab::useRealtimeSettingsClicked);
    connect(useRealtime, &QCheckBox::clicked, cores, &QComboBox::setDisabled);
    connect(cores, &QComboBox::activated, this, &VRenderMainTab::renderCoresActivated);
    return group;
}

QWidget* VRenderMainTab::buildModeGroup()
{
    auto* group = new QGroupBox(tr("Render Mode"), this);
    auto* grid = new QGridLayout(group);
    modes = new QButtonGroup(this);
    const struct {
        const char* label;
        int row, column;
    } entries[4] = {
        {"Default", 0, 0}, {"Background", 1, 0}, {"Add to queue", 0, 1}, {"Send to network", 1, 1}};
    // The index becomes the button id and has to match the Mode values.
    for (int id = 0; id < 4; ++id) {
        auto* button = new QRadioButton(tr(entries[id].label), group);
        modes->addButton(button, id);
        grid->addWidget(button, entries[id].row, entries[id].column);
    }
    modes->button(RenderHere)->setChecked(true);
    // The network queue's dialog enables it once its program is found.
    modes->button(SendToNetwork)->setEnabled(false);
    connect(modes, &QButtonGroup::idClicked, this, &VRenderMainTab::renderOutputClicked);
    return group;
}

// Collects 2, n - 2, n and the eighths of n rounded down, then drops duplicates and values below 2
// and sorts. For n = 12 the eighths are 1, 3, 4, 6, 7, 9 and 10, which gives 2, 3, 4, 6, 7, 9, 10
// and 12.
QList<int> VRenderMainTab::coreChoices(int n)
{
    if (n <= 1)
        return {1};
    if (n == 2)
        return {2};
    QList<int> values{2, n - 2, n};
    for (int eighth = 1; eighth <= 7; ++eighth)
        values << eighth * n / 8;
    QList<int> choices;
    for (int value : values)
        if (value > 1 && !choices.contains(value))
            choices << value;
    std::sort(choices.begin(), choices.end());
    return choices;
}

// Each item carries its core count as data, which renderCoresActivated stores; the text is for
// display only.
void VRenderMainTab::fillCoreList(int n)
{
    cores->clear();
    const QList<int> choices = coreChoices(n);
    for (int value : choices) {
        QString text = tr("%1 Cores").arg(value);
        if (n <= 1)
            text = tr("Single Core");
        else if (n == 2)
            text = tr("All Cores");
        else if (value == n)
            text = tr("All %1 Cores").arg(value);
        cores->addItem(text, value);
    }
    const VConfigurationContext* configuration = context ? context->configuration() : nullptr;
    const int configured = configuration ? configuration->renderCoresToUse : 0;
    const int found = cores->findData(configured);
    if (found >= 0) {
        cores->setCurrentIndex(found);
        return;
    }
    // A configured count that is not offered goes in before the first larger one, so the list
    // stays ascending: 5 on a machine with 12 cores lands between 4 and 6.
    for (int i = 0; i < cores->count(); ++i) {
        if (cores->itemData(i).toInt() > configured) {
            cores->insertItem(i, tr("%1 Cores").arg(configured), configured);
            cores->setCurrentIndex(i);
            return;
        }
    }
    // Reached when the configured count is above every entry: the first one is selected, while the
    // stored setting stays as it is.
    cores->setCurrentIndex(0);
}

const VRender_parm* VRenderMainTab::record() const
{
    return context && context->renderContext() ? context->renderContext()->renderOutput() : nullptr;
}

QPushButton* VRenderMainTab::outputButton(int output) const
{
    return output >= 0 && output < 3 ? outputButtons[output] : nullptr;
}

QAbstractButton* VRenderMainTab::modeButton(int id) const
{
    return modes->button(id);
}

// The mode is stored before the signal, so a slot that asks currentRenderMode gets the new one.
// Clicking the mode already chosen emits too, with both values equal.
void VRenderMainTab::renderOutputClicked(int id)
{
    const int previous = mode;
    mode = id;
    emit renderMode(id, previous);
}

// The same change made from code. Checking the button does not emit idClicked, so
// renderOutputClicked does not run and renderMode goes out once.
void VRenderMainTab::setRenderMode(int newMode)
{
    const int previous = mode;
    mode = newMode;
    checkCurrentModeButton();
    emit renderMode(newMode, previous);
}

void VRenderMainTab::setNetworkAvailable(bool available)
{
    modes->button(SendToNetwork)->setEnabled(available);
}

void VRenderMainTab::checkCurrentModeButton()
{
    if (QAbstractButton* button = modes->button(mode))
        button->setChecked(true);
}

bool VRenderMainTab::hasAnimations() const
{
    return context && context->timeline() && context->timeline()->visibleAnimationCount() > 0;
}

void VRenderMainTab::setTurntableEnabled(bool on)
{
    if (context && context->renderContext())
        context->renderContext()->turntableSettings().vr_enabled = on;
}

void VRenderMainTab::renderModeClicked(int id)
{
    switch (id) {
    case StillImage:
        setTurntableEnabled(false);
        stack->setCurrentIndex(StillImage);
        break;
    case Animation:
        if (!hasAnimations()) {
            // The button group has already checked Animation, so the choice is moved back. The
            // nested click runs this method for the still image, including the steps after the
            // switch, so this branch only has to warn and return.
            outputButtons[StillImage]->click();
            VPromptService::warning(
                tr("There are no animations present in the scene. Please assign your "
                   "animations via the animation wizard or the scene tree's right-click menu"),
                this, tr("Animation"));
            return;
        }
        setTurntableEnabled(false);
        stack->setCurrentIndex(Animation);
        break;
    case Turntable:
        setTurntableEnabled(true);
        // The turntable output is rendered without a region. The setting is cleared before the
        // signal so that listeners read the new value.
        setRenderSetting(context, &VRender_parm::region_rendering, false);
        emit refreshRegion();
        stack->setCurrentIndex(Turntable);
        break;
    default:
        break;
    }
    checkCurrentModeButton();
}

// Falls back to the still image from either other output when no visible animation is left.
// Clicking Still Image directly avoids the warning of the Animation case.
void VRenderMainTab::updateAnimationButton()
{
    if (!hasAnimations() && !outputButtons[StillImage]->isChecked())
        outputButtons[StillImage]->click();
}

void VRenderMainTab::useRealtimeSettingsClicked(bool value)
{
    if (VConfigurationContext* configuration = context ? context->configuration() : nullptr)
        configuration->set(&VConfigurationContext::useRealtimeCoresSetting, value);
}

void VRenderMainTab::renderCoresActivated(int index)
{
    if (VConfigurationContext* configuration = context ? context->configuration() : nullptr)
        configuration->set(&VConfigurationContext::renderCoresToUse, cores->itemData(index).toInt());
}

// setChecked does not emit idClicked, so renderModeClicked does not run and its turntable steps
// are repeated here; a change to one has to be made in the other.
void VRenderMainTab::showVR()
{
    vrWidget->updateFromSettings();
    stack->setCurrentIndex(Turntable);
    outputButtons[Turntable]->setChecked(true);
    setTurntableEnabled(true);
    setRenderSetting(context, &VRender_parm::region_rendering, false);
    emit refreshRegion();
    checkCurrentModeButton();
}

void VRenderMainTab::refreshVR()
{
    vrWidget->updateFromSettings();
}

// Takes over what was typed on the page now shown; the other pages are left alone.
void VRenderMainTab::applyOutputWidget()
{
    switch (stack->currentIndex()) {
    case StillImage:
        imageWidget->fileUpdated();
        // The folder field's completer can take the key that ends its edit, so the
        // folder is read here as the animation page reads its own.
        imageWidget->folderUpdated();
        break;
    case Animation:
        animationWidget->storeFileNames();
        break;
    case Turntable:
        vrWidget->applyOutputName();
        break;
    default:
        break;
    }
}

// The pages reload before the click picks one, and the names are refreshed last. Either click ends
// with the turntable flag cleared, so a new record never opens on the turntable page; an animation
// record in a scene without visible animations ends on the still image with the warning.
void VRenderMainTab::rebind()
{
    imageWidget->refresh();
    animationWidget->refresh();
    vrWidget->rebind();
    const VRender_parm* parm = record();
    outputButtons[parm && parm->animation_rendering ? Animation : StillImage]->click();
    reloadOutputWidgets();
}

void VRenderMainTab::reloadOutputWidgets()
{
    imageWidget->refreshFileName();
    animationWidget->refreshFileNames();
    vrWidget->nextName();
}

QString VRenderMainTab::videoFolder() const
{
    return animationWidget->videoFolder();
}

QString VRenderMainTab::videoName() const
{
    return animationWidget->videoName();
}

QString VRenderMainTab::framesFolder() const
{
    return animationWidget->framesFolder();
}

QString VRenderMainTab::framesFileName() const
{
    return animationWidget->framesFileName();
}

int VRenderMainTab::videoFormat() const
{
    return animationWidget->videoFormat();
}

double VRenderMainTab::timelineFps() const
{
    return context && context->timeline() ? context->timeline()->fps() : 30.0;
}
