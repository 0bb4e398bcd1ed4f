// The animation page: the time range against the timeline, the frame-range fields, the video
// and frames names, formats and folders, and the pixel size.
#include "RenderPagesTestSupport.h"
#include "VRenderAnimationWidget.h"
#include "VRenderFrameRange.h"
#include "VVideoEncoding.h"

#include "render_api/tvkRT_output_naming.h"

#include "VDirEdit.h"
#include "VFileEdit.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace
{

// Fixture for tests that need a timeline with a length: timelineOf adds one animation and sets the
// frame rate, and choose and chooseIn act on the page as a user's click or list choice would.
// Tests fill record, configuration and the timeline before they build the page, then read the
// results from the record and the page's fields.
class RenderAnimationPage : public RenderPagesTest
{
  protected:
    // A timeline of `seconds` at `fps`.
    void timelineOf(float seconds, double fps)
    {
        // The timeline gets a plain pointer to the node, so the fixture owns the animation and
        // keeps it alive past the end of the test body.
        spin = std::make_unique<TimelineAnimation>(seconds);
        timeline->addAnimation(&spin->node);
        timeline->setFps(fps);
    }
    void TearDown() override
    {
        // Cleared while spin still exists, since members are destroyed only after TearDown, and
        // before the base class takes down its own part.
        timeline->clear();
        RenderPagesTest::TearDown();
    }
    // The button ids are the range choices themselves, such as VWorkArea. An id without a button
    // would give a null pointer here.
    static void choose(VRenderAnimationWidget& page, int id) { page.timeRangeGroup()->button(id)->click(); }
    static void chooseIn(QComboBox* list, const QString& text)
    {
        // findText matches the whole text by default, so "Quicktime" does not pick "Quicktime
        // (MPEG4)". It returns -1 when nothing matches; the assertion then leaves this helper
        // only, and the calling test goes on.
        const int index = list->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so it is
        // emitted by hand to reach slots connected to it.
        emit list->activated(index);
    }

    std::unique_ptr<TimelineAnimation> spin;
};

} // namespace

// Entire duration and work area count last minus first, while typed frames count both ends. At 25
// fps the work area from 2 to 5 s runs from frame 50 to 125 and shows 75 frames; frames 10 to 20
// show 11, which last 11 / 25 = 0.44 s. The total stays that of the timeline, 10 x 25 = 250,
// whichever part is chosen.
TEST(FrameRange, EachChoiceCountsItsFramesAtTheFrameRate)
{
    VTimelineSpan tenSeconds;
    tenSeconds.fps = 30.0;
    tenSeconds.end = tenSeconds.duration = 10.0f;
    tenSeconds.workStart = 0.0f;
    tenSeconds.workEnd = 10.0f;
    // Copied once the ten-second span is filled in, so end and duration stay at 10 s and only the
    // rate and the work area differ.
    VTimelineSpan workArea = tenSeconds;
    workArea.fps = 25.0;
    workArea.workStart = 2.0f;
    workArea.workEnd = 5.0f;
    struct Case {
        const char* name;
        int choice;
        VTimelineSpan span;
        int first, last; // typed
        VFrameRange expected;
    } cases[] = {
        {"entire 10 s at 30", VEntireDuration, tenSeconds, 0, 0, {0, 300, 300, 300, 10.0f}},
        {"work area 2-5 s at 25", VWorkArea, workArea, 0, 0, {50, 125, 250, 75, 3.0f}},
        {"frames 10-20 at 25", VFrameRangeChoice, workArea, 10, 20, {10, 20, 250, 11, 0.44f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VFrameRange range = frameRangeFor(c.choice, c.span, c.first, c.last);
        EXPECT_EQ(range.firstFrame, c.expected.firstFrame);
        EXPECT_EQ(range.lastFrame, c.expected.lastFrame);
        EXPECT_EQ(range.frameCount, c.expected.frameCount);
        EXPECT_EQ(range.framesShown, c.expected.framesShown);
        EXPECT_FLOAT_EQ(range.durationShown, c.expected.durationShown);
    }
}

TEST_F(RenderAnimationPage, EntireDurationCountsTheTimelineAndAFrameRateChangeEndsOneEarlier)
{
    timelineOf(10.0f, 30.0);
    VRenderAnimationWidget page(context);
    choose(page, VEntireDuration);
    EXPECT_EQ(page.framesLabel()->text(), QStringLiteral("300"));
    EXPECT_EQ(page.durationLabel()->text(), QStringLiteral("00:00:10:000"));
    EXPECT_EQ(record->first_frame, 0);
    // Choosing the range gives the end as 10 x 30 = 300, equal to the count rather than one below
    // it.
    EXPECT_EQ(record->last_frame, 300);
    EXPECT_EQ(record->frame_count, 300);
    EXPECT_FLOAT_EQ(record->animation_end_time, 10.0f);

    // The rate is already 30, yet setting it again must still reach the page: the last frame
    // becomes 300 - 1 = 299. At 25 fps the count is 250 and the last frame 249.
    timeline->setFps(30.0);
    EXPECT_EQ(record->last_frame, 299);
    timeline->setFps(25.0);
    EXPECT_EQ(record->frame_count, 250);
    EXPECT_EQ(record->last_frame, 249);
    EXPECT_EQ(page.framesLabel()->text(), QStringLiteral("250"));
}

TEST_F(RenderAnimationPage, AWorkAreaEndFollowingTheTimelineEndsAtItsEnd)
{
    timelineOf(10.0f, 25.0);
    VRenderAnimationWidget page(context);
    choose(page, VWorkArea);
    // No work area end has been set yet, so it lies at the timeline's end: 10 x 25 = 250. Moving
    // it to 4 s below gives 4 x 25 = 100 without another click on the choice.
    EXPECT_EQ(record->last_frame, 250);
    EXPECT_EQ(page.framesLabel()->text(), QStringLiteral("250"));
    // A work-area change re-applies the checked choice.
    timeline->setWorkAreaEnd(4.0f);
    EXPECT_EQ(record->first_frame, 0);
    EXPECT_EQ(record->last_frame, 100);
    EXPECT_EQ(page.durationLabel()->text(), QStringLiteral("00:00:04:000"));
}

TEST_F(RenderAnimationPage, TheFrameRangeIsClampedToTheTimeline)
{
    timelineOf(10.0f, 25.0);
    VRenderAnimationWidget page(context);
    // The page has to be shown, since isVisible on a child is false while its parent is hidden.
    page.show();
    choose(page, VFrameRangeChoice);
    EXPECT_TRUE(page.firstFrameEdit()->isVisible());
    typeInto(page.lastFrameEdit(), QStringLiteral("20"));
    typeInto(page.firstFrameEdit(), QStringLiteral("10"));
    EXPECT_EQ(record->first_frame, 10);
    EXPECT_EQ(record->last_frame, 20);
    EXPECT_EQ(page.framesLabel()->text(), QStringLiteral("11"));
    EXPECT_EQ(page.durationLabel()->text(), QStringLiteral("00:00:00:440"));

    // The cases build on each other, so their order matters: each starts from the range the one
    // before left. The first frame is held between 0 and the last frame, so 30 becomes 20; the
    // last is held between the first frame and 249, so 400 becomes 249 and 1 becomes 3.
    struct Case {
        bool firstField;
        const char* typed;
        int first, last;
        const char* shown;
    } cases[] = {
        {true, "-5", 0, 20, "0"},      {true, "30", 20, 20, "20"}, {true, "3", 3, 20, "3"},
        {false, "400", 3, 249, "249"}, {false, "1", 3, 3, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* field = c.firstField ? page.firstFrameEdit() : page.lastFrameEdit();
        typeInto(field, QLatin1String(c.typed));
        EXPECT_EQ(record->first_frame, c.first);
        EXPECT_EQ(record->last_frame, c.last);
        EXPECT_EQ(field->text(), QLatin1String(c.shown));
        // Both ends count, so a range of 3 to 3 still shows one frame.
        EXPECT_EQ(page.framesLabel()->text(), QString::number(c.last - c.first + 1));
    }

    // A work-area change keeps the typed range; a duration change takes the whole timeline.
    typeInto(page.lastFrameEdit(), QStringLiteral("30"));
    timeline->setWorkAreaEnd(4.0f);
    EXPECT_EQ(record->first_frame, 3);
    EXPECT_EQ(record->last_frame, 30);
    // Only the signal is sent; the timeline still lasts 10 s, so the whole range ends at 10 x 25 =
    // 250, as it does when the entire duration is chosen.
    emit timeline->durationTimeUpdated();
    EXPECT_EQ(record->first_frame, 0);
    EXPECT_EQ(record->last_frame, 250);
    EXPECT_FALSE(page.firstFrameEdit()->isVisible());
    EXPECT_TRUE(page.timeRangeGroup()->button(VFrameRangeChoice)->isChecked());
}

TEST_F(RenderAnimationPage, VideoNamesTakeTheCounterAndTheFormatsExtension)
{
    // The record's name and the counter differ on purpose, to show which one each field follows:
    // the video name takes the counter, 9, while both folders take the record's name without its
    // extension, car.3.
    record->file_name = "car.3.avi";
    configuration.screenshotNumber = 9;
    configuration.animationFolder = QStringLiteral("/anim");
    VRenderAnimationWidget page(context);
    EXPECT_EQ(page.videoName(), QStringLiteral("car.9.avi"));
    EXPECT_EQ(page.videoFolder(), QDir::toNativeSeparators(QStringLiteral("/anim/car.3")));
    EXPECT_EQ(page.framesFolder(), QDir::toNativeSeparators(QStringLiteral("/anim/car.3/frames")));
    const std::pair<const char*, const char*> formats[] = {{"Quicktime", "car.9.mov"},
                                                           {"Quicktime (MPEG4)", "car.9.mp4"},
                                                           {"Flash Video", "car.9.flv"},
                                                           {"AVI (uncompressed)", "car.9.avi"}};
    for (const auto& [format, name] : formats) {
        chooseIn(page.videoFormatList(), QLatin1String(format));
        EXPECT_EQ(page.videoName(), QLatin1String(name)) << format;
    }
    EXPECT_EQ(page.videoFormat(), 1);
    EXPECT_EQ(record->file_name, "car.3.avi") << "the record takes the name when the dialog stores it";

    // After a render the dialog advances the record's name.
    record->file_name = "car.4.jpg";
    // The format chosen last is still AVI, so the record's .jpg gives way to .avi in the name
    // shown. The folders now follow the record to car.4.
    configuration.screenshotNumber = 4;
    page.refreshFileNames();
    EXPECT_EQ(page.videoName(), QStringLiteral("car.4.avi"));
    EXPECT_EQ(page.videoFolder(), QDir::toNativeSeparators(QStringLiteral("/anim/car.4")));
    EXPECT_EQ(page.framesFolder(), QDir::toNativeSeparators(QStringLiteral("/anim/car.4/frames")));
}

TEST_F(RenderAnimationPage, EditingTheVideoNameStoresItAndTheFramesFolderAtOnce)
{
    configuration.animationFolder = QStringLiteral("/anim");
    record->file_name = "car.3.avi";
    record->video_output = true;
    VRenderAnimationWidget page(context);
    page.show();
    // Showing the page stores the frames folder in the record, so it is emptied here; a value
    // found afterwards must come from the typing.
    record->render_folder.clear();
    page.videoNameEdit()->clear();
    // Key events make the field send textEdited for each letter, which clear() does not. No Return
    // or Tab follows, so the name has to be stored while typing. It is stored bare, without an
    // extension, and the frames folder stays under car.3.
    QTest::keyClicks(page.videoNameEdit(), QStringLiteral("bus"));
    EXPECT_EQ(record->file_name, "bus");
    EXPECT_EQ(record->render_folder,
              QDir::toNativeSeparators(QStringLiteral("/anim/car.3/frames")).toStdString());
}

TEST_F(RenderAnimationPage, AFramesFormatRewritesTheTemplateAndJpegClearsAlpha)
{
    record->frame_files = "frame.%d.jpg";
    record->output_type = VRENDER_PNG;
    record->alpha = true;
    VRenderAnimationWidget page(context);
    // Only the extension of the template changes; the %d and the text before it stay. TIFF leaves
    // the alpha setting alone, while JPEG, which has no alpha channel, clears and disables it.
    chooseIn(page.framesFormatList(), QStringLiteral("TIFF"));
    EXPECT_EQ(page.framesNameEdit()->text(), QStringLiteral("frame.%d.tif"));
    EXPECT_TRUE(record->alpha);
    chooseIn(page.framesFormatList(), QStringLiteral("JPEG"));
    EXPECT_EQ(page.framesNameEdit()->text(), QStringLiteral("frame.%d.jpg"));
    EXPECT_FALSE(record->alpha);
    EXPECT_FALSE(page.alphaBox()->isEnabled());
    // A line edit sends this on Return or on losing the focus; emitted here, it makes the page
    // store the template in the record.
    emit page.framesNameEdit()->editingFinished();
    EXPECT_EQ(record->frame_files, "frame.%d.jpg");
}

TEST_F(RenderAnimationPage, ShowingMakesTheAnimationTheOutput)
{
    timelineOf(4.0f, 25.0);
    render->setRealtimeResolution(1280, 720);
    // Only the width is set: the height follows from the realtime view as 1920 x 720 / 1280 = 1080
    // once the page is shown.
    record->width = 1920;
    record->frame_files = "shot";
    record->output_type = VRENDER_PNG;
    record->file_name = "car.3.avi";
    configuration.screenshotNumber = 5;
    VRenderAnimationWidget page(context);
    // Attached before show(), because a spy records only signals sent after it is made.
    QSignalSpy region(&page, &VRenderAnimationWidget::refreshRegion);
    page.show();
    EXPECT_TRUE(record->animation_rendering);
    EXPECT_EQ(record->frame_count, 100);
    EXPECT_EQ(record->height, 1080);
    // A name without a frame number gets one, and then the extension of the output type: "shot"
    // becomes "shot.%d.png".
    EXPECT_EQ(record->frame_files, "shot.%d.png");
    EXPECT_EQ(record->file_name, "car.5.avi");
    EXPECT_EQ(record->render_folder, page.framesFolder().toStdString());
    EXPECT_EQ(page.framesFileName(), QStringLiteral("shot.%d.png"));
    EXPECT_GE(region.count(), 1);
}

TEST_F(RenderAnimationPage, WidthAndHeightKeepTheAspectAndRefuseText)
{
    render->setRealtimeResolution(1280, 720);
    VRenderAnimationWidget page(context);
    page.show();
    // The 1280 x 720 view sets the aspect, so the field edited last decides the other: a height of
    // 360 gives 360 x 1280 / 720 = 640.
    typeInto(page.widthEdit(), QStringLiteral("1280"));
    EXPECT_EQ(record->height, 720);
    typeInto(page.heightEdit(), QStringLiteral("360"));
    EXPECT_EQ(record->width, 640);
    page.widthEdit()->clear();
    QTest::keyClicks(page.widthEdit(), QStringLiteral("abc"));
    QTest::keyClick(page.widthEdit(), Qt::Key_Return);
    EXPECT_EQ(record->width, 640) << "a non-number must not write 0";
    page.presetMenu()->actions().at(0)->trigger();
    EXPECT_EQ(record->width, 1920);
    EXPECT_EQ(record->height, 1080);
}

TEST_F(RenderAnimationPage, WithTheAspectLockOffTheSizeStaysAsTyped)
{
    // Set before the page is built. With the lock on, a width of 1280 would make the height 1280 x
    // 720 / 1082, about 852, and typing 720 would then pull the width back to 1082, so the sizes
    // checked below tell the two modes apart.
    configuration.renderAspectLock = false;
    render->setRealtimeResolution(1082, 720);
    VRenderAnimationWidget page(context);
    page.show();
    EXPECT_FALSE(page.findChild<QCheckBox*>(QStringLiteral("AnimationAspectLock"))->isChecked());
    typeInto(page.widthEdit(), QStringLiteral("1280"));
    typeInto(page.heightEdit(), QStringLiteral("720"));
    EXPECT_EQ(record->width, 1280);
    EXPECT_EQ(record->height, 720);
    page.hide();
    page.show();
    EXPECT_EQ(record->height, 720) << "showing the page again keeps the size typed";
}

TEST_F(RenderAnimationPage, AddingOrRemovingATimelineAsksForTheRenderTypeOnce)
{
    VRenderAnimationWidget page(context);
    QSignalSpy asked(&page, &VRenderAnimationWidget::updateAnimationButton);
    TimelineAnimation added(2.0f);
    // The spy's count adds up over the test, so 1 and then 2 means one request for each signal.
    emit timeline->timelineAdded(&added.node);
    EXPECT_EQ(asked.count(), 1);
    emit timeline->timelineDeleted(&added.node);
    EXPECT_EQ(asked.count(), 2);
}

// A frame-name template typed into the page, as the render API writes the frames and as the
// video encoder finds them again: one reading throughout, and showing the page again (which
// reads the stored template back) changes nothing.
TEST_F(RenderAnimationPage, FrameNamesGoFromThePageThroughTheWriterToTheEncoder)
{
    // The first valid frame number in a template is used and any later one becomes text, so
    // run%d_%d keeps only the first. Text percent signs are stored doubled and written single. A
    // template without a number gets .%d, and the extension follows the output type, so
    // clip.%04d.jpg ends in .png.
    struct Case {
        const char* typed;
        const char* stored; // the template, as the page shows it
        const char* frame2; // the file name of frame 2
    } cases[] = {
        {"shot_%3d.png", "shot_%3d.png", "shot_  2.png"},
        {"take%+03d.png", "take%+03d.png", "take+02.png"},
        {"f_%-4d_x.png", "f_%-4d_x.png", "f_2   _x.png"},
        // A lone '%' is text, whether typed alone or as the stored template shows it.
        {"50%_off", "50%%_off.%d.png", "50%_off.2.png"},
        {"50%%_off", "50%%_off.%d.png", "50%_off.2.png"},
        // Three width digits are no frame number: text, and a number of its own is added.
        {"%123d", "%%123d.%d.png", "%123d.2.png"},
        {"run%d_%d.png", "run%d_%%d.png", "run2_%d.png"},
        {"clip.%04d.jpg", "clip.%04d.png", "clip.0002.png"},
    };
    record->output_type = VRENDER_PNG;
    VRenderAnimationWidget page(context);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        typeInto(page.framesNameEdit(), QString::fromUtf8(c.typed));
        // Three rounds show that reading the stored template back is stable: a doubled percent
        // sign must not double again each time. The page is hidden in each round because show()
        // does nothing on a visible widget.
        for (int shown = 0; shown < 3; ++shown) {
            page.refresh();
            page.show();
            page.hide();
        }
        EXPECT_EQ(page.framesNameEdit()->text(), QString::fromUtf8(c.stored));
        EXPECT_EQ(record->frame_files, c.stored);

        // The render API writes frames 10, 2 and 1 (out of order), beside a file of another name.
        const QString frames = scratch.filePath(QStringLiteral("frames-%1").arg(QString::fromUtf8(c.typed)));
        ASSERT_TRUE(QDir().mkpath(frames));
        QStringList written;
        for (int frame : {10, 2, 1}) {
            // Starts as true, so finding it false below proves that the call wrote it.
            bool literal = true;
            const std::string name =
                tvkRT_format_frame_name(page.framesFileName().toStdString(), frame, false, &literal);
            EXPECT_FALSE(literal);
            written << QString::fromStdString(name);
            QFile file(QDir(frames).filePath(written.back()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file holds just the frame number as text, not a picture; this test depends on
            // the names alone.
            file.write(QByteArray::number(frame));
        }
        EXPECT_EQ(written.at(1), QString::fromUtf8(c.frame2));
        // It shares the .png extension with the frames, so it can be left out only by matching the
        // whole template.
        QFile other(QDir(frames).filePath(QStringLiteral("other.png")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.close();

        // The encoder takes exactly those frames, in frame order.
        QStringList args;
        QList<QFileInfo> found;
        QString program, tempVideoName, error;
        QDir tempDir;
        const QString app = scratch.filePath(QStringLiteral("app"));
        QDir().mkpath(app);
        // An empty file with the execute permission takes the place of ffmpeg in the app folder
        // passed to encodeVideo.
        QFile encoder(app + QStringLiteral("/ffmpeg"));
        ASSERT_TRUE(encoder.open(QIODevice::WriteOnly));
        encoder.close();
        encoder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const int result =
            encodeVideo(args, found, program, tempDir, tempVideoName, error,
                        scratch.filePath(QStringLiteral("video")), QStringLiteral("clip.avi"), app,
                        QStringLiteral("vistrel-frames-test"), frames, page.framesFileName(), 25, 0);
        // Leaves the test on failure, before the removal below: a QDir made without a path means
        // the current directory, so tempDir may be deleted only after encodeVideo has succeeded in
        // preparing it.
        ASSERT_EQ(result, EncodeReady) << error.toStdString();
        QStringList names;
        for (const QFileInfo& frame : found)
            names << frame.fileName();
        // Written as 10, 2, 1, expected as 1, 2, 10. Sorting by name would fail for unpadded
        // numbers, as run10_%d.png comes before run2_%d.png.
        EXPECT_EQ(names, (QStringList{written.at(2), written.at(1), written.at(0)}));
        tempDir.removeRecursively();
    }
}
