/*
 * Builds the animation output page and keeps its fields and the render record in step. User edits
 * arrive through signals and are written with setRenderSetting(); refresh() and showPixels() go
 * the other way, from the record to the fields. Timeline signals recompute frame counts and
 * ranges, and a change of the realtime view's resolution recomputes the output size while the
 * aspect lock is on. Showing the page writes its folder, times, format and file names into the
 * record, in an order that matters because later steps read what earlier ones stored.
 */
#include "VRenderAnimationWidget.h"

#include "VAspectLockBox.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDirEdit.h"
#include "VFileEdit.h"
#include "VGuiHelpers.h"
#include "VOutputNaming.h"
#include "VRenderContext.h"
#include "VRenderRecord.h"
#include "VTimelineContext.h"
#include "VTime.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// The code is stored as the combo box item's data, so the order of the rows is free to differ from
// the order of the codes, as it does for the two Quicktime entries.
struct VideoFormatEntry {
    const char* text;
    int code;
};

const VideoFormatEntry kVideoFormats[] = {
    {QT_TRANSLATE_NOOP("VRenderAnimationWidget", "AVI (MPEG4)"), 0},
    {QT_TRANSLATE_NOOP("VRenderAnimationWidget", "AVI (uncompressed)"), 1},
    {QT_TRANSLATE_NOOP("VRenderAnimationWidget", "Quicktime"), 3},
    {QT_TRANSLATE_NOOP("VRenderAnimationWidget", "Quicktime (MPEG4)"), 2},
    {QT_TRANSLATE_NOOP("VRenderAnimationWidget", "Flash Video"), 4}};

QToolButton* folderButton()
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setObjectName(QStringLiteral("FlatButton"));
    button->setIcon(iconFromFiles(":/ui/project/open_icon_inactive.png", ":/ui/project/open_icon_hover.png"));
    return button;
}

// Derives the frames folder from the video folder: "/out/robot" gives "/out/robot/frames", written
// with the platform's separators.
QString framesFolderOf(const QString& videoFolder)
{
    return QDir::toNativeSeparators(videoFolder + QStringLiteral("/frames"));
}

} // namespace

VRenderAnimationWidget::VRenderAnimationWidget(VContext* owner) : context(owner)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    // The video group has to come before the frames group, which reads the video folder field.
    // Signals are connected once all the widgets exist, and videoType() comes last to add number
    // and extension to the video name.
    page->addLayout(buildRangeGrid());
    page->addWidget(buildVideoGroup());
    page->addWidget(buildFramesGroup());
    page->addStretch();
    connectControls();
    connectTimeline();
    videoType(videoFormats->currentIndex());
}

// Several methods store a value and read it back through here in the next step, so do not keep a
// copy of the record across a setRenderSetting() call.
const VRender_parm& VRenderAnimationWidget::settings() const
{
    return renderSettings(context);
}

QLayout* VRenderAnimationWidget::buildRangeGrid()
{
    widthField = new QLineEdit;
    heightField = new QLineEdit;
    // A non-number would otherwise write 0 into the record.
    for (QLineEdit* field : {widthField, heightField})
        field->setValidator(new QIntValidator(1, 500000, field));
    showPixels();
    presetButton = new QPushButton(tr("Presets"));
    // In a dialog, Enter pressed in a field could otherwise trigger this button and open the
    // preset menu.
    presetButton->setAutoDefault(false);
    presetButton->setMenu(presets.menu());
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(widthField);
    resolutionRow->addWidget(new QLabel(QStringLiteral("X")));
    resolutionRow->addWidget(heightField);
    resolutionRow->addWidget(presetButton);
    aspectLock = new VAspectLockBox(context, QStringLiteral("AnimationAspectLock"));
    resolutionRow->addWidget(aspectLock);
    resolutionRow->addStretch();

    rangeGroup = new QButtonGroup(this);
    auto* rangeRow = new QHBoxLayout;
    const QString choices[] = {tr("Entire duration"), tr("Work area"), tr("Frame range")};
    // The position in choices becomes the button id, which is later compared with VEntireDuration
    // and VFrameRangeChoice and handed to frameRangeFor(). Reordering the texts would therefore
    // change what a button selects.
    for (int id = 0; id < 3; ++id) {
        auto* button = new QRadioButton(choices[id]);
        rangeGroup->addButton(button, id);
        rangeRow->addWidget(button);
    }
    rangeGroup->button(VEntireDuration)->setChecked(true);
    firstField = new QLineEdit(QString::number(settings().first_frame));
    lastField = new QLineEdit(QString::number(settings().last_frame));
    // These validators carry no range, because the valid limits move with the record;
    // framesBeginUpdated() and framesEndUpdated() clamp the numbers instead.
    for (QLineEdit* field : {firstField, lastField})
        field->setValidator(new QIntValidator(field));
    rangeColon = new QLabel(QStringLiteral(":"));
    rangeRow->addWidget(firstField);
    rangeRow->addWidget(rangeColon);
    rangeRow->addWidget(lastField);
    rangeRow->addStretch();
    // The entire duration is selected at the start, so the frame fields stay hidden until
    // timeRangeClicked() sees the frame range choice.
    for (QWidget* widget : {static_cast<QWidget*>(firstField), static_cast<QWidget*>(rangeColon),
                            static_cast<QWidget*>(lastField)})
        widget->setVisible(false);

    durationValue = new QLabel;
    framesValue = new QLabel;
    // Without a timeline both labels stay empty. With one, 4 seconds at 30 frames per second show
    // 120 frames.
    if (const VTimelineContext* timeline = context->timeline()) {
        durationValue->setText(VTime(timeline->duration()).toString());
        framesValue->setText(QString::number(int(timeline->duration() * timeline->fps())));
    }
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Resolution")), 0, 0);
    grid->addLayout(resolutionRow, 0, 1);
    grid->addWidget(new QLabel(tr("Time range")), 1, 0);
    grid->addLayout(rangeRow, 1, 1);
    grid->addWidget(new QLabel(tr("Duration")), 3, 0);
    grid->addWidget(durationValue, 3, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(tr("Frames")), 4, 0);
    grid->addWidget(framesValue, 4, 1, Qt::AlignLeft);
    return grid;
}

QGroupBox* VRenderAnimationWidget::buildVideoGroup()
{
    const QString fileName = QString::fromUtf8(settings().file_name.c_str());
    videoNameField = new VFileEdit;
    // baseName() stops at the first dot and completeBaseName() below at the last: "robot.7.avi"
    // gives the name "robot" but the folder "robot.7".
    videoNameField->setText(QFileInfo(fileName).baseName());
    videoFolderField = new VDirEdit;
    const VConfigurationContext* configuration = context->configuration();
    const QString animationFolder = configuration ? configuration->animationFolder : QString();
    videoFolderField->setText(
        QDir::toNativeSeparators(QDir(animationFolder).filePath(QFileInfo(fileName).completeBaseName())));
    videoFolderButton = folderButton();
    videoFormats = new QComboBox;
    // tr() looks the text up in this class's context, the one under which the table entries are
    // marked for translation.
    for (const VideoFormatEntry& format : kVideoFormats)
        videoFormats->addItem(tr(format.text), format.code);

    videoGroup = new QGroupBox(tr("Video Output"));
    videoGroup->setCheckable(true);
    videoGroup->setChecked(settings().video_output);
    auto* grid = new QGridLayout(videoGroup);
    grid->addWidget(new QLabel(tr("Name")), 0, 0);
    grid->addWidget(videoNameField, 0, 1);
    grid->addWidget(new QLabel(tr("Folder")), 1, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(videoFolderField);
    folderRow->addWidget(videoFolderButton, 0, Qt::AlignLeft);
    grid->addLayout(folderRow, 1, 1);
    grid->addWidget(new QLabel(tr("Format")), 2, 0);
    grid->addWidget(videoFormats, 2, 1, Qt::AlignLeft);
    return videoGroup;
}

QGroupBox* VRenderAnimationWidget::buildFramesGroup()
{
    framesNameField = new VFileEdit;
    framesNameField->setText(QString::fromUtf8(settings().frame_files.c_str()));
    framesNameField->setToolTip(
        tr("You can change the %d to i.e. %04d if you want the frames to have the format "
           "frame.0001.jpg"));
    framesFolderField = new VDirEdit;
    framesFolderField->setText(framesFolderOf(videoFolderField->text()));
    framesFolderButton = folderButton();
    framesFormats = new QComboBox;
    for (const VImageFormatEntry& format : kImageFormats)
        framesFormats->addItem(QLatin1String(format.text), format.code);
    // findData() returns -1 for a type that is not in the list; qMax then selects the first format
    // rather than leaving the box blank.
    framesFormats->setCurrentIndex(qMax(0, framesFormats->findData(settings().output_type)));
    alphaCheck = new QCheckBox(tr("Include alpha (transparency)"));
    showAlphaFor(settings().output_type);

    framesGroup = new QGroupBox(tr("Frames Output"));
    framesGroup->setCheckable(true);
    framesGroup->setChecked(settings().frames_output);
    auto* grid = new QGridLayout(framesGroup);
    grid->addWidget(new QLabel(tr("Name")), 0, 0);
    grid->addWidget(framesNameField, 0, 1);
    grid->addWidget(new QLabel(tr("Folder")), 1, 0);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(framesFolderField);
    folderRow->addWidget(framesFolderButton);
    grid->addLayout(folderRow, 1, 1);
    grid->addWidget(new QLabel(tr("Format")), 2, 0);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(framesFormats);
    formatRow->addWidget(alphaCheck);
    formatRow->addStretch();
    grid->addLayout(formatRow, 2, 1);
    return framesGroup;
}

// Apart from the aspect lock's toggled, the signals chosen for the fields, boxes and buttons come
// from user input, not from setText(), setChecked() or setCurrentIndex(). That lets refresh() fill
// the page without writing back into the record. Signals such as textChanged or
// currentIndexChanged would break this.
void VRenderAnimationWidget::connectControls()
{
    // editingFinished waits for Enter or loss of focus, so a half-typed width such as 19 on the
    // way to 1920 does not resize the output.
    connect(widthField, &QLineEdit::editingFinished, this, &VRenderAnimationWidget::resolutionUpdated);
    connect(heightField, &QLineEdit::editingFinished, this, &VRenderAnimationWidget::resolutionUpdated);
    connect(presets.menu(), &QMenu::triggered, this, &VRenderAnimationWidget::menuResolution);
    connect(aspectLock, &VAspectLockBox::toggled, this, &VRenderAnimationWidget::aspectLockToggled);
    connect(rangeGroup, &QButtonGroup::idClicked, this, &VRenderAnimationWidget::timeRangeClicked);
    connect(firstField, &QLineEdit::editingFinished, this, &VRenderAnimationWidget::framesBeginUpdated);
    connect(lastField, &QLineEdit::editingFinished, this, &VRenderAnimationWidget::framesEndUpdated);
    connect(videoNameField, &QLineEdit::textEdited, this, &VRenderAnimationWidget::fileUpdated);
    connect(videoNameField, &QLineEdit::textEdited, this, &VRenderAnimationWidget::folderUpdated);
    connect(videoFolderField, &QLineEdit::textEdited, this, &VRenderAnimationWidget::folderUpdated);
    connect(videoFolderButton, &QToolButton::clicked, this, &VRenderAnimationWidget::folderClicked);
    connect(videoFormats, &QComboBox::activated, this, &VRenderAnimationWidget::videoType);
    connect(framesNameField, &QLineEdit::editingFinished, this, &VRenderAnimationWidget::fileUpdated);
    connect(framesFolderField, &QLineEdit::textEdited, this, &VRenderAnimationWidget::folderUpdated);
    connect(framesFolderButton, &QToolButton::clicked, this, &VRenderAnimationWidget::folderClicked);
    connect(framesFormats, &QComboBox::activated, this, &VRenderAnimationWidget::framesType);
    connect(alphaCheck, &QCheckBox::clicked, this, &VRenderAnimationWidget::checkAlphaUpdated);
    connect(videoGroup, &QGroupBox::clicked, this, &VRenderAnimationWidget::videoOutputClicked);
    connect(framesGroup, &QGroupBox::clicked, this, &VRenderAnimationWidget::framesOutputClicked);
}

void VRenderAnimationWidget::connectTimeline()
{
    // The timeline and the render context may each be absent; the connections to the missing one
    // are then simply not made.
    if (VTimelineContext* timeline = context->timeline()) {
        // The node itself does not matter: only the number of animations changed.
        connect(timeline, &VTimelineContext::timelineDeleted, this, [this] { timelineNumberChanged(); });
        connect(timeline, &VTimelineContext::timelineAdded, this, [this] { timelineNumberChanged(); });
        connect(timeline, &VTimelineContext::fpsUpdated, this, &VRenderAnimationWidget::fpsUpdated);
        connect(timeline, &VTimelineContext::timelineWorkareaUpdated, this,
                &VRenderAnimationWidget::workareaUpdated);
        connect(timeline, &VTimelineContext::durationTimeUpdated, this,
                &VRenderAnimationWidget::durationUpdated);
    }
    if (VRenderContext* render = context->renderContext())
        connect(render, &VRenderContext::realtimeResolutionChanged, this,
                &VRenderAnimationWidget::update_resolution);
}

// Collects the timeline's values in one struct; without a timeline the caller gets a
// default-constructed span.
VTimelineSpan VRenderAnimationWidget::timelineSpan() const
{
    VTimelineSpan span;
    const VTimelineContext* timeline = context->timeline();
    if (!timeline)
        return span;
    span.fps = timeline->fps();
    span.start = timeline->startTime();
    span.end = timeline->endTime();
    span.duration = timeline->duration();
    span.workStart = timeline->workAreaStart();
    const float storedEnd = timeline->workAreaEnd();
    // A stored end of -1 marks a work area without its own end, and the timeline's end takes its
    // place: with an end of 10, -1 becomes 10 while 6.5 stays 6.5.
    span.workEnd = int(storedEnd) == -1 ? span.end : storedEnd;
    return span;
}

QString VRenderAnimationWidget::videoFolder() const
{
    return videoFolderField->text();
}

QString VRenderAnimationWidget::videoName() const
{
    return videoNameField->text();
}

QString VRenderAnimationWidget::framesFolder() const
{
    return framesFolderField->text();
}

// Uses the output type in the record, not the one selected in the combo box, so a new type must be
// stored before this is called.
QString VRenderAnimationWidget::framesFileName() const
{
    return framesFileNamePattern(framesNameField->text(), settings().output_type);
}

int VRenderAnimationWidget::videoFormat() const
{
    return videoFormats->currentData().toInt();
}

// Stores the names as the fields show them, which for the video includes the number and extension
// added by videoType(). toStdString() yields UTF-8, matching the fromUtf8() used when reading.
void VRenderAnimationWidget::storeFileNames()
{
    setRenderSetting(context, &VRender_parm::frame_files, framesNameField->text().toStdString());
    setRenderSetting(context, &VRender_parm::file_name, videoNameField->text().toStdString());
}

// Reloads the page from the record, for use after the record was changed elsewhere. The video
// folder is set before the frames folder derived from it, and videoType() runs last because the
// name was just cut back to its base.
void VRenderAnimationWidget::refresh()
{
    const QString fileName = QString::fromUtf8(settings().file_name.c_str());
    videoNameField->setText(QFileInfo(fileName).baseName());
    const VConfigurationContext* configuration = context->configuration();
    const QString animationFolder = configuration ? configuration->animationFolder : QString();
    videoFolderField->setText(
        QDir::toNativeSeparators(QDir(animationFolder).filePath(QFileInfo(fileName).completeBaseName())));
    videoGroup->setChecked(settings().video_output);
    framesNameField->setText(QString::fromUtf8(settings().frame_files.c_str()));
    framesFolderField->setText(framesFolderOf(videoFolderField->text()));
    framesFormats->setCurrentIndex(qMax(0, framesFormats->findData(settings().output_type)));
    showAlphaFor(settings().output_type);
    framesGroup->setChecked(settings().frames_output);
    firstField->setText(QString::number(settings().first_frame));
    lastField->setText(QString::number(settings().last_frame));
    showPixels();
    videoType(videoFormats->currentIndex());
}

void VRenderAnimationWidget::refreshFileNames()
{
    const QString fileName = QString::fromUtf8(settings().file_name.c_str());
    videoNameField->setText(QFileInfo(fileName).baseName());
    // Keeps the parent of the folder now shown instead of returning to the configured one: with
    // "/out/robot" shown and "arm.2.avi" in the record, the folder becomes "/out/arm.2" and the
    // frames go to "/out/arm.2/frames".
    const QString parent = QFileInfo(videoFolderField->text()).absolutePath();
    videoFolderField->setText(
        QDir::toNativeSeparators(QDir(parent).filePath(QFileInfo(fileName).completeBaseName())));
    framesFolderField->setText(framesFolderOf(videoFolderField->text()));
    videoType(videoFormats->currentIndex());
}

// Rebuilds the video name from its part before the first dot, so repeated calls do not pile up
// numbers: "robot.7.avi" with a counter of 8 becomes "robot.8" plus the extension of the selected
// format. The index is not needed because videoFormat() asks the combo box. The record is left
// alone; storeFileNames() writes the name.
void VRenderAnimationWidget::videoType(int /*index*/)
{
    const VConfigurationContext* configuration = context->configuration();
    const int counter = configuration ? configuration->screenshotNumber : 0;
    videoNameField->setText(QFileInfo(videoNameField->text()).baseName() + QLatin1Char('.') +
                            QString::number(counter) + videoExtension(videoFormat()));
}

void VRenderAnimationWidget::framesType(int index)
{
    // Stored first, because framesFileName() and the JPEG test below read the type from the
    // record.
    setRenderSetting(context, &VRender_parm::output_type, framesFormats->itemData(index).toInt());
    framesNameField->setText(framesFileName());
    // JPEG has no alpha channel, so the setting is cleared before showAlphaFor() copies it into
    // the check box.
    if (settings().output_type == VRENDER_JPEG)
        setRenderSetting(context, &VRender_parm::alpha, false);
    showAlphaFor(settings().output_type);
}

// The argument decides whether the box can be used, while its tick comes from the record, so alpha
// must be up to date before the call.
void VRenderAnimationWidget::showAlphaFor(int outputType)
{
    alphaCheck->setEnabled(outputType != VRENDER_JPEG);
    alphaCheck->setChecked(settings().alpha);
}

void VRenderAnimationWidget::checkAlphaUpdated()
{
    setRenderSetting(context, &VRender_parm::alpha, alphaCheck->isChecked());
}

// sender() tells which field was edited; a direct call, outside a signal, stores nothing.
void VRenderAnimationWidget::fileUpdated()
{
    if (sender() == framesNameField)
        setRenderSetting(context, &VRender_parm::frame_files, framesNameField->text().toStdString());
    else if (sender() == videoNameField)
        setRenderSetting(context, &VRender_parm::file_name, videoNameField->text().toStdString());
}

// Whichever field triggered it, the value stored is the frames folder; the video folder is handed
// out by videoFolder().
void VRenderAnimationWidget::folderUpdated()
{
    setRenderSetting(context, &VRender_parm::render_folder, framesFolderField->text().toStdString());
}

void VRenderAnimationWidget::folderClicked()
{
    // The video button selects the video folder field; any other sender means the frames folder.
    QLineEdit* field = sender() == videoFolderButton ? static_cast<QLineEdit*>(videoFolderField)
                                                     : static_cast<QLineEdit*>(framesFolderField);
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select folder"), field->text(),
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, and the field then keeps its folder.
    if (!folder.isEmpty())
        field->setText(folder);
}

void VRenderAnimationWidget::videoOutputClicked()
{
    setRenderSetting(context, &VRender_parm::video_output, videoGroup->isChecked());
}

void VRenderAnimationWidget::framesOutputClicked()
{
    setRenderSetting(context, &VRender_parm::frames_output, framesGroup->isChecked());
}

void VRenderAnimationWidget::timelineNumberChanged()
{
    emit updateAnimationButton();
}

void VRenderAnimationWidget::showRangeLabels(int frames, float seconds)
{
    framesValue->setText(QString::number(frames));
    durationValue->setText(VTime(seconds).toString());
}

// Serves the radio buttons and also the timeline signals, which pass in an id themselves.
// frameRangeFor() turns the choice, the span and the two typed numbers into the range that is
// stored and shown.
void VRenderAnimationWidget::timeRangeClicked(int id)
{
    const VTimelineSpan span = timelineSpan();
    const VFrameRange range = frameRangeFor(id, span, firstField->text().toInt(), lastField->text().toInt());
    // The times cover the whole timeline for each choice; the chosen part is expressed by
    // first_frame and last_frame.
    setRenderSetting(context, &VRender_parm::animation_begin_time, span.start);
    setRenderSetting(context, &VRender_parm::animation_end_time, span.end);
    setRenderSetting(context, &VRender_parm::frame_count, range.frameCount);
    for (QWidget* widget : {static_cast<QWidget*>(firstField), static_cast<QWidget*>(rangeColon),
                            static_cast<QWidget*>(lastField)})
        widget->setVisible(id == VFrameRangeChoice);
    setRenderSetting(context, &VRender_parm::first_frame, range.firstFrame);
    setRenderSetting(context, &VRender_parm::last_frame, range.lastFrame);
    showRangeLabels(range.framesShown, range.durationShown);
}

void VRenderAnimationWidget::framesBeginUpdated()
{
    int first = firstField->text().toInt();
    // Keeps the first frame between 0 and last_frame: with a last frame of 99, typing 150 gives 99
    // and typing -5 gives 0. The corrected number is put back into the field so that field and
    // record agree.
    if (first < 0 || first > settings().last_frame) {
        first = first < 0 ? 0 : settings().last_frame;
        firstField->setText(QString::number(first));
    }
    setRenderSetting(context, &VRender_parm::first_frame, first);
    const int frames = framesBetween(settings().first_frame, settings().last_frame);
    showRangeLabels(frames, durationOfFrames(frames, timelineSpan().fps));
}

void VRenderAnimationWidget::framesEndUpdated()
{
    int last = lastField->text().toInt();
    // The last frame runs from first_frame to frame_count - 1, since frames are counted from 0:
    // with 100 frames and a first frame of 10, typing 200 gives 99 and typing 5 gives 10.
    if (last > settings().frame_count - 1 || last < settings().first_frame) {
        last = last > settings().frame_count - 1 ? settings().frame_count - 1 : settings().first_frame;
        lastField->setText(QString::number(last));
    }
    setRenderSetting(context, &VRender_parm::last_frame, last);
    const int frames = framesBetween(settings().first_frame, settings().last_frame);
    showRangeLabels(frames, durationOfFrames(frames, timelineSpan().fps));
}

// Recomputes two different counts. The label follows the chosen range, so a work area from 2 to 5
// seconds at 25 frames per second shows 75; frame_count covers the stored animation times, so 10
// seconds give 250. Those times must already be in the record, and int() drops a partial frame:
// 62.5 becomes 62.
void VRenderAnimationWidget::fpsUpdated()
{
    const VTimelineSpan span = timelineSpan();
    const bool entire = rangeGroup->checkedId() == VEntireDuration;
    const float length = entire ? span.duration : span.workEnd - span.workStart;
    framesValue->setText(QString::number(int(length * span.fps)));
    setRenderSetting(
        context, &VRender_parm::frame_count,
        int((double(settings().animation_end_time) - double(settings().animation_begin_time)) * span.fps));
    // With the entire duration chosen, the last frame follows the new count: 250 frames end at
    // 249.
    if (entire)
        setRenderSetting(context, &VRender_parm::last_frame, settings().frame_count - 1);
}

void VRenderAnimationWidget::workareaUpdated()
{
    // Computes the checked choice again from the changed span, updating record and labels as a
    // click would.
    timeRangeClicked(rangeGroup->checkedId());
}

void VRenderAnimationWidget::durationUpdated()
{
    timeRangeClicked(VEntireDuration);
}

// Always shows the stored size, so a typed number that was not accepted is replaced by the one in
// force.
void VRenderAnimationWidget::showPixels()
{
    widthField->setText(QString::number(settings().width));
    heightField->setText(QString::number(settings().height));
}

void VRenderAnimationWidget::update_resolution()
{
    // The new aspect must be in place before the size and the presets are adapted to it.
    aspect = realtimeAspect(context->renderContext(), aspect);
    // The lock is shared through the configuration, so the box is brought up to date here; its
    // blocked signals keep this from calling aspectLockToggled() and returning to this method.
    aspectLock->refresh();
    if (VAspectLockBox::locked(context)) {
        // lead holds the leading side from the last accepted size entry, or the width after a
        // preset, and goes into the calculation with the stored size.
        VOutputSize size{settings().width, settings().height, lead};
        size.follow(aspect);
        setRenderSetting(context, &VRender_parm::width, size.width);
        setRenderSetting(context, &VRender_parm::height, size.height);
    }
    showPixels();
    presets.followAspect(aspect);
    emit refreshRegion();
}

void VRenderAnimationWidget::aspectLockToggled(bool on)
{
    // The box connected its own handler first, in its constructor, so the configuration already
    // holds the new state when update_resolution() asks for it. Switching the lock off leaves the
    // size as it is.
    if (on)
        update_resolution();
}

void VRenderAnimationWidget::resolutionUpdated()
{
    // The sender tells which side was typed. showEvent() calls this directly, with neither field
    // as sender, and then the stored size is merely shown and refreshRegion emitted.
    const bool widthTyped = sender() == widthField;
    if (widthTyped || sender() == heightField) {
        VOutputSize size{settings().width, settings().height, lead};
        const QLineEdit* field = widthTyped ? widthField : heightField;
        // Leaving a field that shows the size held typed nothing: the size stays.
        if (size.type(widthTyped ? VOutputSize::Width : VOutputSize::Height, field->text().toInt(), aspect,
                      VAspectLockBox::locked(context))) {
            lead = size.lead;
            setRenderSetting(context, &VRender_parm::width, size.width);
            setRenderSetting(context, &VRender_parm::height, size.height);
        }
    }
    showPixels();
    emit refreshRegion();
}

void VRenderAnimationWidget::menuResolution(QAction* action)
{
    const VRenderPresetMenu::Preset* preset = presets.find(action);
    if (!preset)
        return;
    // A preset sets both sides exactly as listed, without applying the aspect; the width becomes
    // the leading side for later adjustments.
    lead = VOutputSize::Width;
    setRenderSetting(context, &VRender_parm::width, preset->width);
    setRenderSetting(context, &VRender_parm::height, preset->height);
    showPixels();
    emit refreshRegion();
}

// Brings the record in line with the page each time it appears. The animation times are stored
// before fpsUpdated(), which computes the frame count from them.
void VRenderAnimationWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setRenderSetting(context, &VRender_parm::render_folder, framesFolderField->text().toStdString());
    const VTimelineSpan span = timelineSpan();
    setRenderSetting(context, &VRender_parm::animation_begin_time, span.start);
    setRenderSetting(context, &VRender_parm::animation_end_time, span.end);
    setRenderSetting(context, &VRender_parm::frame_count,
                     int((double(span.end) - double(span.start)) * span.fps));
    setRenderSetting(context, &VRender_parm::animation_rendering, true);
    showAlphaFor(settings().output_type);
    framesFormats->setCurrentIndex(framesFormats->findData(settings().output_type));
    framesNameField->setText(framesFileName());
    fpsUpdated();
    update_resolution();
    // Called by hand because setCurrentIndex() does not emit activated. It stores the type and
    // settles the frames name and the alpha setting.
    framesType(framesFormats->currentIndex());
    resolutionUpdated();
    // Comes last so that the frames name just rebuilt by framesType() is the one stored.
    storeFileNames();
}
