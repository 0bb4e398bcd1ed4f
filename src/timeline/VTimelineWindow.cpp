/*
 * Builds the timeline dock and translates between its widgets and the timeline context. Toolbar
 * clicks call the context, whose signals come back to swap play and pause, refit the scroll bar or
 * fill the properties panel. Zoom travels from the slider through secondsPerPixel to the context,
 * and the scroll bar's pixels become a time offset by the same scale. The constructor must create
 * the toolbar, tree, scroll bar and panel before buildLayout places them, and connects the context
 * last because the slots use those widgets. Unit, column width, geometry and splitter state
 * persist through QSettings.
 */
#include "VTimelineWindow.h"

#include "VAnimationProperties.h"
#include "VAnimationWizard.h"
#include "VContext.h"
#include "VIntegerSlider.h"
#include "VPreviewWindow.h"
#include "VPromptService.h"
#include "VTimeline.h"
#include "VTimelineContext.h"
#include "VTimelineSettings.h"
#include "VTimelineTree.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace
{

const char kGeometryKey[] = "VTimelineWindow.geometry";
const char kColumnWidthKey[] = "VTimelineWindow.columnWidth";
const char kSplitterKey[] = "VTimelineWindow.splitter";
// Read by the constructor but written by runSettings, not by the destructor as the other keys are.
const char kUnitKey[] = "VTimelineWindow.unit";
// Shared by the toolbar and the buttons from makeToolButton; toolButton() searches by it.
const char kToolBarName[] = "TimelineToolBar";
constexpr int kDefaultColumnWidth = 150;
constexpr int kDefaultSplitterWidth = 600;
constexpr int kToolBarHeight = 28;
constexpr int kZoomStep = 2;
constexpr int kZoomSliderWidth = 100;

QString timelineImage(const char* stem, const char* state)
{
    // For example, "animation_play" and "hover" give
    // ":/ui/timeline/animation_play_icon_hover.png".
    return QStringLiteral(":/ui/timeline/%1_icon_%2.png").arg(QLatin1String(stem), QLatin1String(state));
}

// Normal and hover images of a button, and the on image where the button has one.
QIcon timelineIcon(const char* stem, bool withOnImage)
{
    QIcon icon;
    icon.addFile(timelineImage(stem, "inactive"), {}, QIcon::Normal, QIcon::Off);
    icon.addFile(timelineImage(stem, "hover"), {}, QIcon::Active, QIcon::Off);
    if (withOnImage) {
        // The same image serves Normal and Active, so a checked button keeps its look under the
        // pointer.
        icon.addFile(timelineImage(stem, "active"), {}, QIcon::Normal, QIcon::On);
        icon.addFile(timelineImage(stem, "active"), {}, QIcon::Active, QIcon::On);
    }
    return icon;
}

} // namespace

// Describes one toolbar button. The stem picks the images and also lets buildToolBar recognise the
// play and pause entries; checked counts only when checkable is set.
struct VTimelineWindow::ButtonSetup {
    const char* stem;
    QString toolTip;
    std::function<void()> target;
    bool checkable = false;
    bool checked = false;
};

// Without a timeline the constructor stops early and the widget pointers stay null, which is why
// the destructor tests tree and split before saving them.
VTimelineWindow::VTimelineWindow(VContext* context, QWidget* parent)
    : VDockWidget(tr("Timeline"), parent), context(context), timeline(context ? context->timeline() : nullptr)
{
    setObjectName(QStringLiteral("VTimelineWindow"));
    setGroupName(tr("Animation"));
    setMinimumSize(700, 240);
    if (!timeline)
        return;
    QSettings settings;
    // The stored unit is set before the tree exists, so the tree is built with it in place.
    timeline->setUnit(settings.value(QLatin1String(kUnitKey), 0).toInt());

    buildToolBar();
    tree = new VTimelineTree(timeline);
    tree->setColumnWidth(0, settings.value(QLatin1String(kColumnWidthKey), kDefaultColumnWidth).toInt());
    timeSlider = new QScrollBar(Qt::Horizontal);
    timeSlider->setRange(0, 0);
    // The handle is kept so that onTimeOffsetChanged can cut exactly this connection.
    timeSliderConnection =
        connect(timeSlider, &QScrollBar::valueChanged, this, &VTimelineWindow::onTimeSliderChanged);
    properties = new VAnimationProperties(context);
    properties->setMinimumWidth(300);
    properties->hide();
    buildLayout();
    connectContext();
}

// The child widgets are still alive here, since QWidget's own destructor deletes them later, so
// their sizes can still be read.
VTimelineWindow::~VTimelineWindow()
{
    QSettings settings;
    settings.setValue(QLatin1String(kGeometryKey), saveGeometry());
    if (tree)
        settings.setValue(QLatin1String(kColumnWidthKey), tree->columnWidth(0));
    if (split)
        settings.setValue(QLatin1String(kSplitterKey), split->saveState());
}

// The power curve makes steps finer the closer the zoom. Zoom 100 gives 0.002 s per pixel, 90
// gives (1 + 2) / 1000 = 0.003, and 70 gives about (11.2 + 2) / 1000 = 0.013. The added 2 keeps
// the result above zero, which matters because callers divide by it. A zoom above 100 would raise
// a negative base to a fractional power and yield NaN.
float VTimelineWindow::secondsPerPixel(int zoom)
{
    return float(std::pow((100 - zoom) / 10.0, 2.2) + 2.0) / 1000.0f;
}

QToolButton* VTimelineWindow::makeToolButton(const ButtonSetup& setup)
{
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(kToolBarName));
    button->setIcon(timelineIcon(setup.stem, setup.checkable));
    button->setToolTip(setup.toolTip);
    if (setup.checkable) {
        button->setCheckable(true);
        button->setChecked(setup.checked);
    }
    // Using this as the context object ends the connection with the window, so a target that
    // captures the window is not called after it is gone.
    connect(button, &QToolButton::clicked, this, setup.target);
    return button;
}

void VTimelineWindow::buildToolBar()
{
    tools = new QToolBar;
    tools->setObjectName(QLatin1String(kToolBarName));
    tools->setMovable(false);
    tools->setFixedHeight(kToolBarHeight);
    // The lambdas copy this local pointer, so they stay usable after the function returns, as long
    // as the timeline itself lives.
    VTimelineContext* t = timeline; // the buttons' target
    const ButtonSetup transport[] = {
        {"animation_start", tr("Start"), [t] { t->firstFrame(); }},
        {"animation_rewind", tr("Rewind"), [t] { t->previousFrame(); }},
        {"animation_play", tr("Play"), [t] { t->beginPlayback(); }},
        {"animation_pause", tr("Pause"), [t] { t->stopPlayback(); }},
        {"animation_forward", tr("Forward"), [t] { t->nextFrame(); }},
        {"animation_end", tr("End"), [t] { t->lastFrame(); }},
        {"animation_loop", tr("Loop"), [t] { t->toggleLoop(); }, true, t->loop()},
        {"animation_preview", tr("Preview"), [this] { onBeginPreview(); }},
        {"animation_settings", tr("Timeline settings"), [this] { onShowSettings(); }},
    };
    for (const ButtonSetup& setup : transport) {
        // A widget in a QToolBar is shown and hidden through the action addWidget returns, not
        // through the widget, so the two actions are kept for the playback slots.
        QAction* action = tools->addWidget(makeToolButton(setup));
        if (qstrcmp(setup.stem, "animation_play") == 0)
            playItem = action;
        else if (qstrcmp(setup.stem, "animation_pause") == 0)
            pauseItem = action;
    }
    // Play and pause take turns: playbackStarted and playbackStopped show one and hide the other.
    pauseItem->setVisible(false);

    wizardPush = new QToolButton;
    // With its own object name this button is not found by toolButton().
    wizardPush->setObjectName(QStringLiteral("animationWizardButton"));
    wizardPush->setStyleSheet(
        QStringLiteral("QToolButton { border: 1px solid rgb(70%,70%,70%); border-radius: 2px; }"));
    wizardPush->setText(tr("Animation Wizard"));
    wizardPush->setIcon(timelineIcon("animation_wizard", true));
    wizardPush->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(wizardPush, &QToolButton::clicked, this, &VTimelineWindow::onAnimationWizard);
    tools->addWidget(wizardPush);

    auto* spacer = new QWidget;
    // The expanding spacer pushes the zoom controls to the right end of the bar.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tools->addWidget(spacer);

    zoomOutPush = makeToolButton({"animation_zoom_out", QString(), [this] { onZoomOut(); }});
    tools->addWidget(zoomOutPush);
    zoomControl = new VIntegerSlider(nullptr, 1, 100, &zoom);
    zoomControl->setSingleStep(10);
    zoomControl->setPageStep(10);
    zoomControl->setFixedWidth(kZoomSliderWidth);
    // Connected after the slider is set up, so its construction does not call onZoomChanged.
    connect(zoomControl, &QSlider::valueChanged, this, &VTimelineWindow::onZoomChanged);
    tools->addWidget(zoomControl);
    zoomInPush = makeToolButton({"animation_zoom_in", QString(), [this] { onZoomIn(); }});
    tools->addWidget(zoomInPush);
}

// Widgets are created without a parent and get one from the layout or splitter that takes them,
// which then deletes them with the window.
void VTimelineWindow::buildLayout()
{
    auto* container = new QWidget;
    auto* grid = new QGridLayout(container);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(tools, 0, 0, 1, 2);
    grid->addWidget(tree, 1, 0, 1, 2);
    // Under the bar column: the name column takes what the scroll bar leaves.
    grid->addWidget(timeSlider, 2, 1);
    grid->setColumnStretch(0, 1);

    QWidget* contents = contentsWidget();
    auto* box = new QHBoxLayout(contents);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    contents->setMinimumWidth(300);
    split = new QSplitter(Qt::Horizontal);
    split->setContentsMargins(0, 0, 0, 0);
    split->addWidget(container);
    split->addWidget(properties);
    split->setCollapsible(0, false);
    split->setCollapsible(1, false);
    box->addWidget(split);
    // The panes must already be in the splitter, since restoreState applies sizes to existing
    // ones. With nothing stored it returns false and the default width is used.
    if (!split->restoreState(QSettings().value(QLatin1String(kSplitterKey)).toByteArray()))
        split->setSizes({kDefaultSplitterWidth});
}

void VTimelineWindow::connectContext()
{
    connect(timeline, &VTimelineContext::timelineWidthChanged, this,
            &VTimelineWindow::onTimelineWidthChanged);
    connect(timeline, &VTimelineContext::timelineSecsPrPixelChanged, this,
            &VTimelineWindow::onTimelineSecsPrPixelChanged);
    connect(timeline, &VTimelineContext::timelineSelectionChanged, this,
            &VTimelineWindow::timelineSelectionChanged);
    connect(timeline, &VTimelineContext::timelineOffsetChanged, this, &VTimelineWindow::onTimeOffsetChanged);
    connect(timeline, &VTimelineContext::playbackStarted, this, &VTimelineWindow::playbackStarted);
    connect(timeline, &VTimelineContext::playbackStopped, this, &VTimelineWindow::playbackStopped);
    connect(timeline, &VTimelineContext::forceRemoveAnimationEdit, this,
            &VTimelineWindow::forceRemoveAnimationEdit);
    // An updated scene closes an open wizard.
    if (context)
        connect(context, &VContext::sceneUpdated, this, &VTimelineWindow::closeAnimationWizard);
}

// Tooltips are compared as translated text, so the caller must pass the string in the current
// language. The zoom buttons have an empty tooltip.
QToolButton* VTimelineWindow::toolButton(const QString& toolTip) const
{
    if (!tools)
        return nullptr;
    for (QToolButton* button : tools->findChildren<QToolButton*>(QLatin1String(kToolBarName))) {
        if (button->toolTip() == toolTip)
            return button;
    }
    return nullptr;
}

void VTimelineWindow::open()
{
    // Showing a hidden dock announces itself; one already shown is announced here.
    if (isVisible())
        emit opened();
    else
        show();
}

void VTimelineWindow::loadGeometry()
{
    if (!restoreGeometry(QSettings().value(QLatin1String(kGeometryKey)).toByteArray()))
        resize(800, 200);
}

// ---------------------------------------------------------------- zoom and the time axis

void VTimelineWindow::onZoomIn()
{
    // Going through the slider keeps the value within its range and leaves onZoomChanged as the
    // one place that sets the scale.
    zoomControl->setValue(zoomControl->value() + kZoomStep);
}

void VTimelineWindow::onZoomOut()
{
    zoomControl->setValue(zoomControl->value() - kZoomStep);
}

void VTimelineWindow::onZoomChanged(int value)
{
    timeline->setSecsPerPixel(secondsPerPixel(value));
}

// Works in pixels at the current scale. With an end time of 10 s, 0.01 s per pixel and a 600 pixel
// column, the content is 1000 + 40 = 1040 pixels and the range 0 to 440. When the content is
// narrower than the column the maximum would be negative; QScrollBar then raises it to 0 and
// nothing scrolls.
void VTimelineWindow::updateTimeSlider()
{
    if (!timeSlider)
        return;
    // The page step doubles as the store of the bar column's width, which onTimelineWidthChanged
    // writes before calling here.
    const int width = timeSlider->pageStep();
    const int pixels = int(timeline->endTime() / timeline->secsPerPixel() + kTrailingPixels);
    timeSlider->setRange(0, pixels - width);
    timeSlider->setPageStep(width);
    timeSlider->setFixedWidth(width);
}

void VTimelineWindow::onTimelineWidthChanged(int width)
{
    timeSlider->setPageStep(width);
    updateTimeSlider();
}

void VTimelineWindow::onTimelineSecsPrPixelChanged()
{
    updateTimeSlider();
}

void VTimelineWindow::onTimeSliderChanged(int value)
{
    timeline->setTimelineOffset(float(value) * timeline->secsPerPixel());
}

void VTimelineWindow::onTimeOffsetChanged()
{
    // The scroll bar follows; its pixel value must not round the offset it came from.
    disconnect(timeSliderConnection);
    // At 0.01 s per pixel an offset of 1.005 s becomes value 100; were the slot still connected,
    // it would write 1.00 s back to the context.
    timeSlider->setValue(int(timeline->timelineOffset() / timeline->secsPerPixel()));
    // A disconnected handle cannot be reused, so the new one must replace it for the next call.
    timeSliderConnection =
        connect(timeSlider, &QScrollBar::valueChanged, this, &VTimelineWindow::onTimeSliderChanged);
}

// ---------------------------------------------------------------- selection and the panel

void VTimelineWindow::timelineSelectionChanged()
{
    const QList<VTimeline*>& selected = timeline->selection();
    if (selected.size() != 1) {
        properties->hide();
        properties->clearAnimationNode();
        return;
    }
    VTimeline* bar = selected.constFirst();
    VNode_animation* node = bar ? bar->animationNode() : nullptr;
    if (!node)
        return;
    // The node is handed over before the check below, so the panel holds the right animation but
    // ends up hidden while editing is not allowed.
    properties->setAnimationNode(node);
    if (!animationEditAllowed)
        properties->hide();
}

void VTimelineWindow::forceRemoveAnimationEdit(bool remove)
{
    // Remembered so that later selection changes do not bring the panel back during the ban.
    animationEditAllowed = !remove;
    properties->setVisible(!remove);
}

void VTimelineWindow::playbackStarted()
{
    playItem->setVisible(false);
    pauseItem->setVisible(true);
}

void VTimelineWindow::playbackStopped()
{
    playItem->setVisible(true);
    pauseItem->setVisible(false);
}

// ---------------------------------------------------------------- wizard, preview, settings

void VTimelineWindow::onAnimationWizard()
{
    // One wizard at most exists; a second click raises the open one.
    if (!wizard) {
        wizard = new VAnimationWizard(context, this);
        connect(wizard, &QDialog::finished, this, &VTimelineWindow::onAnimationWizardFinished);
    }
    wizard->show();
    wizard->raise();
}

void VTimelineWindow::onAnimationWizardFinished(int)
{
    // Deleted once its signal has been delivered; from now on there is no wizard.
    if (wizard)
        wizard->deleteLater();
    wizard = nullptr;
}

void VTimelineWindow::closeAnimationWizard()
{
    // done() emits finished, so onAnimationWizardFinished runs before this returns and clears the
    // pointer.
    if (wizard)
        wizard->done(0);
}

void VTimelineWindow::onBeginPreview()
{
    // Playback stops first, even if the warning below then ends the attempt.
    timeline->stopPlayback();
    if (timeline->visibleAnimationCount() < 1) {
        VPromptService::warning(
            tr("No animation is applied.\nPlease create or activate an animation to use this feature."), this,
            tr("Animation Preview"));
        return;
    }
    // Lives on the stack, so the preview is destroyed as soon as its modal loop ends.
    VPreviewWindow preview(parentWidget());
    preview.exec();
}

void VTimelineWindow::onShowSettings()
{
    runSettings(context, parentWidget());
}

void VTimelineWindow::runSettings(VContext* context, QWidget* parent)
{
    {
        // The inner block destroys the dialog before the unit is read and stored.
        VTimelineSettings dialog(context, parent);
        dialog.exec();
    }
    // Stored even when cancelled, and the views show their times in the unit.
    if (VTimelineContext* timeline = context->timeline()) {
        QSettings().setValue(QLatin1String(kUnitKey), timeline->unit());
        emit timeline->currentSecChanged();
    }
}
