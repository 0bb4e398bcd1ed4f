// The render dialog: start-up values, the checks before a render, the Output, Region and
// Passes pages, and the background and queue actions over a recording render API.
#include "RenderDialogTestSupport.h"
#include "LocalConnection.h"
#include "VIntegerEdit.h"
#include "VRenderContext.h"
#include "VRenderDialog.h"
#include "VRenderImageWidget.h"
#include "VRenderMainTab.h"
#include "VRenderPassesTab.h"
#include "VRenderQueueFile.h"
#include "VOutputThread.h"
#include "VRenderQualityTab.h"
#include "VRenderRegionTab.h"
#include "VRenderVRWidget.h"
#include "VVRSettings.h"

#include "LineEdit.h"
#include "VDirEdit.h"
#include "VIntegerSliderEdit.h"
#include "VFileEdit.h"
#include "VRenderAnimationWidget.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>

#include <optional>
#include <vector>

namespace
{

// Looks for the text anywhere within a line, so a test can give just the start of a long message.
// Tests that must rule out further messages compare the whole log instead.
bool logHas(const QStringList& log, const QString& text)
{
    for (const QString& line : log)
        if (line.contains(text))
            return true;
    return false;
}

} // namespace

// Building the dialog is what fills the record here, so the scene name, number, format and view
// size are all set before it. The region gets a margin of 20 pixels inside the 640 x 360 view: 640
// - 20 = 620 and 360 - 20 = 340.
TEST_F(RenderDialogTest, StartUpNamesTheOutputAndPlacesTheRegion)
{
    context->setFileName(scratch.filePath(QStringLiteral("car.bip")));
    configuration.screenshotNumber = 7;
    record->output_type = VRENDER_JPEG;
    render->setRealtimeResolution(640, 360);
    {
        // The block ends this dialog before the second one is built, so what the second one shows
        // can come only from the record and the configuration.
        VRenderDialog dialog(nullptr, context);
        EXPECT_EQ(record->file_name, "car.7.jpg") << "the current number while its name is free";
        EXPECT_EQ(configuration.screenshotNumber, 7);
        EXPECT_EQ(record->frame_files, "car.%d.jpg");
        EXPECT_EQ(record->render_folder, configuration.screenshotFolder.toStdString());
        EXPECT_EQ(
            (std::vector<int>{record->region_sx, record->region_sy, record->region_ex, record->region_ey}),
            (std::vector<int>{20, 20, 620, 340}));
    }
    // A region the record already holds stays.
    record->region_sx = 1;
    record->region_sy = 2;
    record->region_ex = 300;
    record->region_ey = 200;
    VRenderDialog again(nullptr, context);
    EXPECT_EQ((std::vector<int>{record->region_sx, record->region_sy, record->region_ex, record->region_ey}),
              (std::vector<int>{1, 2, 300, 200}));
}

// A name the user typed comes back with the scene that kept it: the dialog shows it as typed and
// numbers nothing, also when it takes up the next scene; a numbered name is numbered again.
TEST_F(RenderDialogTest, ANameTypedAndKeptByTheSceneStays)
{
    context->setFileName(scratch.filePath(QStringLiteral("car.bip")));
    configuration.screenshotNumber = 7;
    record->output_type = VRENDER_PNG;
    record->file_name = "front view.png";
    // This flag, and not the look of the name, marks the name as typed. Without it "front
    // view.png" would be judged as a numbered name.
    record->file_name_typed = true;
    VRenderDialog dialog(nullptr, context);
    EXPECT_EQ(record->file_name, "front view.png");
    EXPECT_EQ(dialog.outputPage()->imagePage()->nameEdit()->text(), QStringLiteral("front view.png"));
    EXPECT_EQ(configuration.screenshotNumber, 7) << "a typed name takes no number";

    // The next scene (File › Open with the dialog open) keeps its own typed name too.
    record->file_name = "side.png";
    // The flag is still true from above, so the rebind has to take "side.png" over as it stands,
    // into the field as well as the record.
    dialog.rebind();
    EXPECT_EQ(record->file_name, "side.png");
    EXPECT_EQ(dialog.outputPage()->imagePage()->nameEdit()->text(), QStringLiteral("side.png"));

    // A scene with a numbered name of its own keeps it while nothing is written under it.
    record->file_name = "car.3.png";
    // With the flag off, "car.3.png" counts as a numbered name of the scene car.bip. It is kept
    // since no such file exists, even though the counter stands at 7.
    record->file_name_typed = false;
    dialog.rebind();
    EXPECT_EQ(record->file_name, "car.3.png");
    EXPECT_EQ(configuration.screenshotNumber, 7);
}

// Binding the dialog (opening it, a scene becoming ready) moves the image number on only past
// names already written: the scene's own name and the number stay, and the first free number
// follows a name that is taken.
TEST_F(RenderDialogTest, BindingKeepsTheImageNumberUntilTheNameIsTaken)
{
    context->setFileName(scratch.filePath(QStringLiteral("car.bip")));
    configuration.screenshotFolder = scratch.filePath(QStringLiteral("renders"));
    // The folder must exist before the cases run, because QFile makes a file but not the folder
    // around it.
    ASSERT_TRUE(QDir().mkpath(configuration.screenshotFolder));
    configuration.screenshotNumber = 4;
    record->output_type = VRENDER_JPEG;
    // The lambda returns nothing, as ASSERT_TRUE requires of the function it is used in.
    const auto write = [&](const char* name) {
        QFile file(QDir(configuration.screenshotFolder).filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    struct Case {
        const char* what;
        const char* kept;
        std::vector<const char*> written;
        const char* name;
        int counter;
    };
    // The order of the rows matters, since files and counter carry over from one to the next. Row
    // four writes car.2.jpg, so the name moves to the counter's free car.4.jpg. Row five still
    // finds car.2.jpg taken, and now car.4.jpg and car.5.jpg too, so it ends at car.6.jpg and
    // takes the counter from 4 to 6. In row one "bike" is not this scene's name, so it is replaced
    // though no file has it.
    const Case cases[] = {
        {"a scene without a name of its own", "bike.2.jpg", {}, "car.4.jpg", 4},
        {"the scene's own name, free", "car.2.jpg", {}, "car.2.jpg", 4},
        {"the same, bound again", "car.2.jpg", {}, "car.2.jpg", 4},
        {"the scene's own name, written", "car.2.jpg", {"car.2.jpg"}, "car.4.jpg", 4},
        {"the number's name written too", "car.2.jpg", {"car.4.jpg", "car.5.jpg"}, "car.6.jpg", 6},
    };
    VRenderDialog dialog(nullptr, context);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : c.written)
            write(name);
        // The name is put back for each row because the rebind before may have replaced it in the
        // record.
        record->file_name = c.kept;
        dialog.rebind();
        EXPECT_EQ(record->file_name, c.name);
        EXPECT_EQ(configuration.screenshotNumber, c.counter);
    }
    // A second dialog over the same record (the dialog opened again) names the same image.
    const std::string shown = record->file_name;
    VRenderDialog again(nullptr, context);
    EXPECT_EQ(record->file_name, shown);
    EXPECT_EQ(configuration.screenshotNumber, 6);
}

TEST_F(RenderDialogTest, ImageSizeLimitsOfTheFormats)
{
    VRenderDialog dialog(nullptr, context);
    struct Case {
        int type;
        int width, height;
        bool passes;
        const char* refusal;
    };
    // The JPEG limit holds for each side by itself: 65500 x 65500 passes, while 65501 x 100 does
    // not. The TIFF limits hold for the product: 32768 x 32768 at 4 bytes a pixel is exactly
    // 4294967296 bytes and is refused, and one row less passes. TIFF32 agrees with 16 bytes a
    // pixel, where 16384 x 16384 gives the same total. These products do not fit a 32-bit integer,
    // so the check must count in a wider type.
    const Case cases[] = {
        {VRENDER_JPEG, 65500, 65500, true, ""},
        {VRENDER_JPEG, 65501, 100, false,
         "Cannot save JPEG images with a resolution higher than 65500 pixels."},
        {VRENDER_JPEG, 100, 65501, false,
         "Cannot save JPEG images with a resolution higher than 65500 pixels."},
        {VRENDER_TIFF8, 32768, 32768, false, "Cannot save TIFF images bigger than 4 GB."},
        {VRENDER_TIFF8, 32768, 32767, true, ""},
        {VRENDER_TIFF32, 16384, 16384, false, "Cannot save TIFF32 images bigger than 4 GB."},
        {VRENDER_TIFF32, 16384, 16383, true, ""},
        {VRENDER_PNG, 100000, 100000, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.width << "x" << c.height);
        // Each row is judged by its own messages: a warning left from the row before would fail a
        // row that should pass silently.
        prompts.log.clear();
        record->output_type = c.type;
        record->width = c.width;
        record->height = c.height;
        EXPECT_EQ(dialog.validateSettings(), c.passes);
        if (!c.passes) {
            // The log writes a prompt as its kind, its caption and its text, joined by colons, so
            // "Vistrel" is the caption of this warning.
            EXPECT_TRUE(logHas(prompts.log, QStringLiteral("warning: Vistrel: ") + QLatin1String(c.refusal)))
                << prompts.log.join('\n').toStdString();
        } else {
            EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
        }
    }
}

// validateSettings completes the name. An extension that fits the format in any case of letters is
// left, so "shot.JPG" stays. One of another format is taken as part of the name and not replaced,
// so "shot.jpg" saved as PNG becomes "shot.jpg.png".
TEST_F(RenderDialogTest, TheOutputNameGetsTheFormatsExtensionOnce)
{
    VRenderDialog dialog(nullptr, context);
    struct Case {
        int type;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {{VRENDER_JPEG, "shot.JPG", "shot.JPG"},
                          {VRENDER_JPEG, "shot", "shot.jpg"},
                          {VRENDER_PNG, "shot.jpg", "shot.jpg.png"},
                          {VRENDER_TIFF32, "frame", "frame.tif"}};
    for (const Case& c : cases) {
        record->output_type = c.type;
        // The name goes in through the field, as a user would enter it, and the record is read
        // only after the check. This covers the whole way from the field to the record and to
        // outputPath.
        typeInto(dialog.outputPage()->imagePage()->nameEdit(), QLatin1String(c.typed));
        ASSERT_TRUE(dialog.validateSettings()) << c.typed;
        EXPECT_EQ(record->file_name, c.expected);
        EXPECT_EQ(dialog.outputPath(),
                  QDir(configuration.screenshotFolder).filePath(QString::fromLatin1(c.expected)));
    }
    EXPECT_TRUE(QFileInfo(configuration.screenshotFolder).isDir()) << "the render folder is made";
}

// The still goes to the folder its field shows, though the field never told of an ended edit
// (a completer's popup can take the key that ends one).
TEST_F(RenderDialogTest, TheStillGoesToTheFolderItsFieldShows)
{
    VRenderDialog dialog(nullptr, context);
    const QString folder = QDir(configuration.screenshotFolder).filePath(QStringLiteral("shots"));
    // mkpath makes the screenshot folder above it as well, so the folder in the field is a real
    // one at the time of the check.
    ASSERT_TRUE(QDir().mkpath(folder));
    record->output_type = VRENDER_PNG;
    typeInto(dialog.outputPage()->imagePage()->nameEdit(), QStringLiteral("shot"));
    // The name above is typed in, but the folder is only set. The record can therefore get it only
    // if validateSettings reads the field itself.
    dialog.outputPage()->imagePage()->folderEdit()->setText(folder);
    ASSERT_TRUE(dialog.validateSettings());
    EXPECT_EQ(record->render_folder, folder.toStdString());
    EXPECT_EQ(dialog.outputPath(), QDir(folder).filePath(QStringLiteral("shot.png")));
}

TEST_F(RenderDialogTest, AnimationAndQualityChecks)
{
    VRenderDialog dialog(nullptr, context);
    VRenderMainTab* output = dialog.outputPage();
    int folderCount = 0;
    // Each case renders into a frames folder of its own, so no overwrite question comes.
    const auto animation = [&](int type, bool video, bool frames) {
        // Puts the record and the page into one animation set-up. The folder number rises with
        // each call, giving anim0, anim1 and so on, each with a video folder beside it.
        record->animation_rendering = true;
        record->output_type = type;
        record->video_output = video;
        record->frames_output = frames;
        const QString folder = scratch.filePath(QStringLiteral("anim%1").arg(folderCount++));
        typeInto(output->animationPage()->framesFolderEdit(), folder);
        typeInto(output->animationPage()->videoFolderEdit(), folder + "_video");
    };
    // The set-up is a function because it has to run right before its own check; run while the
    // table is built, the last one would overwrite the others.
    struct Case {
        std::function<void()> arrange;
        bool passes;
        const char* message;
    };
    // EXR is refused only when a movie is to be encoded from the frames; with frames alone it
    // passes. Rows after the animations build on what came before: motion blur, switched on in the
    // fifth row, is still on for the sixth.
    const Case cases[] = {
        {[&] { animation(VRENDER_PNG, false, false); }, false,
         "critical: Vistrel 5: You have to choose to encode video, create frames or both!"},
        {[&] { animation(VRENDER_EXR, true, true); }, false,
         "critical: Vistrel 5: You cannot use EXR or TIFF 32 for the frames when encoding a movie!"},
        {[&] { animation(VRENDER_EXR, false, true); }, true, ""},
        {[&] { animation(VRENDER_PNG, true, false); }, true, ""},
        // Every quality mode renders with motion blur on: each traced sample takes its own time.
        {[&] {
             // The row before left an animation set up, so this goes back to a still before the
             // quality modes are tried.
             record->animation_rendering = false;
             api->motionBlur = true;
             dialog.qualityPage()->modeButton(VRenderQualityTab::AdvancedControl)->click();
         },
         true, ""},
        {[&] { dialog.qualityPage()->modeButton(VRenderQualityTab::MaximumSamples)->click(); }, true, ""},
    };
    for (const Case& c : cases) {
        prompts.log.clear();
        c.arrange();
        EXPECT_EQ(dialog.validateSettings(), c.passes) << c.message;
        // Rows that pass have an empty message, and for them only the result counts.
        if (*c.message) {
            EXPECT_TRUE(logHas(prompts.log, QLatin1String(c.message)))
                << prompts.log.join('\n').toStdString();
        }
    }
    // "Maximum time" with no time renders for one second.
    api->motionBlur = false;
    // The mode is chosen first and the two values are set after it, so whatever the click writes
    // into the record cannot replace them.
    dialog.qualityPage()->modeButton(VRenderQualityTab::MaximumTime)->click();
    record->max_render_time = 0.0f;
    record->max_samples = 40;
    // The check does not refuse the zero time but corrects the record: the time becomes 1 second,
    // and the 40 samples left from another mode are cleared to 0.
    ASSERT_TRUE(dialog.validateSettings());
    EXPECT_EQ(record->max_render_time, 1.0f);
    EXPECT_EQ(record->max_samples, 0);
}

// What counts is the difference between the angles, not their values. Both -180 to 180 and 0 to
// 360 make exactly 360 and pass without a question, while -180 to 181 makes 361 and asks. The
// answer then decides the result of the check.
TEST_F(RenderDialogTest, TurntableAnglesBeyondAFullTurnAsk)
{
    VRenderDialog dialog(nullptr, context);
    VVRSettings& turntable = render->turntableSettings();
    turntable.vr_enabled = true;
    turntable.name = QStringLiteral("spin");
    turntable.folder = scratch.filePath(QStringLiteral("vr"));
    QDir().mkpath(turntable.folder);
    // Region rendering is switched on here so that the check after the loop can see
    // validateSettings switch it off, in the record and in the page's box.
    record->region_rendering = true;
    struct Case {
        float begin, end;
        std::optional<VPromptService::Button> answer;
        bool passes;
    };
    const Case cases[] = {{-180.0f, 180.0f, std::nullopt, true},
                          {-180.0f, 181.0f, VPromptService::No, false},
                          {-180.0f, 181.0f, VPromptService::Yes, true},
                          {0.0f, 360.0f, std::nullopt, true}};
    for (const Case& c : cases) {
        prompts.log.clear();
        turntable.uAngleBegin = c.begin;
        turntable.uAngleEnd = c.end;
        // An answer is queued only where a question is due, so none is left over to answer a
        // question in a later row.
        if (c.answer)
            prompts.answers.push_back(*c.answer);
        EXPECT_EQ(dialog.validateSettings(), c.passes) << c.begin << ".." << c.end;
        EXPECT_EQ(logHas(prompts.log,
                         QStringLiteral("question: Vistrel 5: The delta between the horizontal angles")),
                  c.answer.has_value())
            << prompts.log.join('\n').toStdString();
    }
    EXPECT_FALSE(record->region_rendering) << "the turntable renders the whole image";
    EXPECT_FALSE(dialog.regionPage()->regionBox()->isChecked());

    // A name of blanks alone counts as no name. The angles of the last row are in order, so the
    // name is what refuses the check here.
    turntable.name = QStringLiteral("  ");
    prompts.log.clear();
    EXPECT_FALSE(dialog.validateSettings());
    EXPECT_TRUE(logHas(prompts.log, QStringLiteral("warning: Render: Please specify a name for VistrelVR.")));
}

TEST_F(RenderDialogTest, CpuListOfferedForTheMachinesCores)
{
    // A machine with several cores is not offered a single one. With 8 cores each count from 2 up
    // is listed, and with 16 only the even ones, which keeps the list at eight entries.
    const std::pair<int, QList<int>> cases[] = {{1, {1}},
                                                {2, {2}},
                                                {3, {2, 3}},
                                                {4, {2, 3, 4}},
                                                {8, {2, 3, 4, 5, 6, 7, 8}},
                                                {16, {2, 4, 6, 8, 10, 12, 14, 16}}};
    for (const auto& [cores, expected] : cases)
        EXPECT_EQ(VRenderMainTab::coreChoices(cores), expected) << cores;

    // The page works without a dialog around it, and fillCoreList takes the core count as an
    // argument, so the test does not depend on the machine it runs on.
    VRenderMainTab page(context);
    QComboBox* list = page.coreList();
    page.fillCoreList(1);
    EXPECT_EQ(list->itemText(0), QStringLiteral("Single Core"));
    page.fillCoreList(2);
    EXPECT_EQ(list->itemText(0), QStringLiteral("All Cores"));

    // With 8 cores the list holds 2 to 8, which is seven entries. The chosen 5 is selected from
    // the configuration, and the last entry, at index 6, is the one that names all cores.
    configuration.renderCoresToUse = 5;
    page.fillCoreList(8);
    EXPECT_EQ(list->count(), 7);
    EXPECT_EQ(list->currentData().toInt(), 5);
    EXPECT_EQ(list->itemText(6), QStringLiteral("All 8 Cores"));

    // Nine is not among the even counts for 16 cores, so the user's choice gets an entry of its
    // own in its place: 2, 4, 6, 8, 9, 10 and on. That makes nine entries, with 9 at index 4 and
    // 10 moved to index 5.
    configuration.renderCoresToUse = 9;
    page.fillCoreList(16);
    EXPECT_EQ(list->count(), 9);
    EXPECT_EQ(list->currentIndex(), 4);
    EXPECT_EQ(list->currentText(), QStringLiteral("9 Cores"));
    EXPECT_EQ(list->itemData(5).toInt(), 10);

    // A combo box sends activated only when the user picks an entry, so the test sends it itself.
    // Index 2 is the entry for 6 cores, and that count, not the index, goes to the configuration.
    emit list->activated(2);
    EXPECT_EQ(configuration.renderCoresToUse, 6);
}

// The action button's text follows two things, the render mode and the page shown. The Queue page
// puts its own text there, and leaving that page brings back the text of the mode.
TEST_F(RenderDialogTest, RenderModesAndTheActionButton)
{
    VRenderDialog dialog(nullptr, context);
    VRenderMainTab* output = dialog.outputPage();
    output->modeButton(VRenderMainTab::Background)->click();
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("Render in background"));
    dialog.pageList()->setCurrentRow(VRenderDialog::QueuePage);
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("&Process queue"));
    dialog.pageList()->setCurrentRow(VRenderDialog::RegionPage);
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("Render in background"));

    // The network queue refuses "Maximum time": the mode goes back.
    dialog.qualityPage()->modeButton(VRenderQualityTab::MaximumTime)->click();
    output->setRenderMode(VRenderMainTab::SendToNetwork);
    EXPECT_EQ(output->currentRenderMode(), VRenderMainTab::Background);
    EXPECT_TRUE(output->modeButton(VRenderMainTab::Background)->isChecked());
    EXPECT_TRUE(
        logHas(prompts.log, QStringLiteral("warning: Change Quality Settings: The maximum time quality "
                                           "setting is not supported with network rendering.")));
    // With another quality mode "Maximum time" is unavailable until another mode is chosen.
    dialog.qualityPage()->modeButton(VRenderQualityTab::MaximumSamples)->click();
    // The same request as above now succeeds, as the quality mode no longer stands against it.
    // From here on the two settings exclude each other the other way round: the network mode
    // disables "Maximum time" until it is left.
    output->setRenderMode(VRenderMainTab::SendToNetwork);
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("Send to network"));
    EXPECT_FALSE(dialog.qualityPage()->modeButton(VRenderQualityTab::MaximumTime)->isEnabled());
    output->modeButton(VRenderMainTab::AddToQueue)->click();
    EXPECT_TRUE(dialog.qualityPage()->modeButton(VRenderQualityTab::MaximumTime)->isEnabled());
    EXPECT_EQ(dialog.actionButton()->text(), QStringLiteral("Add to queue"));

    // Sending with "Maximum time" is refused before anything else happens.
    dialog.qualityPage()->modeButton(VRenderQualityTab::MaximumTime)->click();
    // The refusal of the mode above is still in the log. It has to go, because the comparison
    // below allows one message only.
    prompts.log.clear();
    // The current mode is "Add to queue", so this shows that addNetworkJob checks the quality
    // setting itself and does not rely on the mode buttons having ruled it out.
    dialog.addNetworkJob(true);
    EXPECT_EQ(prompts.log, QStringList{QStringLiteral(
                               "warning: Vistrel 5: Maximum time quality setting cannot be used with network "
                               "rendering.\nPlease select another quality mode.")});
    EXPECT_TRUE(api->jobs.empty());
}

// renderingAction(true) marks the render in the context, disables the dialog and makes it window
// modal. While that lasts, close() leaves the dialog on the screen; after renderingAction(false)
// the same call hides it.
TEST_F(RenderDialogTest, ClosingWhileARenderRunsIsRefused)
{
    VRenderDialog dialog(nullptr, context);
    dialog.show();
    dialog.renderingAction(true);
    EXPECT_TRUE(context->finalRendering());
    EXPECT_FALSE(dialog.isEnabled());
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    dialog.close();
    // A widget may ignore the event that close() sends it, and then it simply stays visible. So
    // visibility is what shows the refusal.
    EXPECT_TRUE(dialog.isVisible());
    dialog.renderingAction(false);
    EXPECT_TRUE(dialog.isEnabled());
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
}

// The click first picks Animation, and the page then takes the choice back. Button and stack have
// to return together, or the page would show animation fields under a still image choice. The
// button's id serves as the index of its page in the stack.
TEST_F(RenderDialogTest, AnimationWithoutAnimationsFallsBackToStill)
{
    VRenderMainTab page(context);
    page.outputButton(VRenderMainTab::Animation)->click();
    EXPECT_TRUE(page.outputButton(VRenderMainTab::StillImage)->isChecked());
    EXPECT_EQ(page.outputStack()->currentIndex(), VRenderMainTab::StillImage);
    EXPECT_TRUE(logHas(prompts.log, QStringLiteral("warning: Animation: There are no animations present")));
}

// The region is entered in pixels of the realtime view and kept in the record in pixels of the
// output, as start and end and not as a size.
TEST_F(RenderDialogTest, RegionConvertsBetweenViewAndOutputPixels)
{
    struct Case {
        int realtimeWidth, realtimeHeight, width, height;
        int left, top, regionWidth, regionHeight;
        std::vector<int> expected;
    };
    // In the first row the scale is 1600 / 800 = 2, so the right edge 20 + 760 = 780 becomes 1560.
    // The other rows have a scale of 1.25 and test the rounding: 1 gives 1.25 and becomes 1, while
    // 2 gives 2.5 and becomes 3; the ends 101 and 102 give 126.25 and 127.5 and become 126 and
    // 128.
    const Case cases[] = {{800, 450, 1600, 900, 20, 20, 760, 410, {40, 40, 1560, 860}},
                          {800, 800, 1000, 1000, 1, 1, 100, 100, {1, 1, 126, 126}},
                          {800, 800, 1000, 1000, 2, 2, 100, 100, {3, 3, 128, 128}}};
    for (const Case& c : cases) {
        render->setRealtimeResolution(c.realtimeWidth, c.realtimeHeight);
        record->width = c.width;
        record->height = c.height;
        // Each row gets a new page, built after the sizes are set, so no region is carried over
        // from the row before.
        VRenderRegionTab page(context);
        page.setRegion(c.left, c.top, c.regionWidth, c.regionHeight);
        EXPECT_EQ(
            (std::vector<int>{record->region_sx, record->region_sy, record->region_ex, record->region_ey}),
            c.expected)
            << c.left;
    }

    // A smaller view cuts the region at its edge.
    render->setRealtimeResolution(800, 450);
    record->width = 1600;
    record->height = 900;
    VRenderRegionTab page(context);
    page.setRegion(20, 20, 760, 410);
    render->setRealtimeResolution(640, 360);
    page.resolutionUpdated();
    // The region starts at 20, so in a view 640 wide only 640 - 20 = 620 are left of its 760. The
    // scale is now 1600 / 640 = 2.5, and the right edge at 640 gives 1600, the full output width.
    EXPECT_EQ(page.field(VRenderRegionTab::Width)->text(), QStringLiteral("620"));
    EXPECT_EQ(record->region_ex, 1600);

    // Without a realtime size there is no scale: the record keeps its region.
    render->setRealtimeResolution(0, 0);
    // A scale from a width of 0 would mean a division by zero, so setRegion has to leave the
    // record as it is.
    page.setRegion(1, 1, 50, 50);
    EXPECT_EQ(record->region_ex, 1600);
}

// Whether the region is drawn in the view depends on the dialog being visible as well as on the
// setting. Hiding the dialog must clear the view only, since the next render still needs the
// setting.
TEST_F(RenderDialogTest, RegionIsShownInTheViewOnlyWhileTheDialogIs)
{
    render->setRealtimeResolution(800, 450);
    record->width = 800;
    record->height = 450;
    record->region_rendering = true;
    record->region_sx = 10;
    record->region_sy = 20;
    record->region_ex = 110;
    record->region_ey = 70;
    VRenderDialog dialog(nullptr, context);
    // The spy is connected after the dialog is built, so it counts only what showing and hiding
    // send.
    QSignalSpy shown(render.get(), &VRenderContext::regionRendering);
    dialog.show();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().at(0).toBool());
    // View and output have the same size, so nothing is scaled. The record's start and end turn
    // into a position and a size: 110 - 10 = 100 and 70 - 20 = 50.
    EXPECT_EQ(shown.last().at(1).toRect(), QRect(10, 20, 100, 50));
    dialog.hide();
    EXPECT_FALSE(shown.last().at(0).toBool()) << "hidden with the dialog while region rendering stays on";
    EXPECT_TRUE(record->region_rendering);
}

TEST_F(RenderDialogTest, PassesFollowTheirBoxes)
{
    record->pass_depth = true;
    record->pass_render_layers = true;
    VRenderPassesTab page(context);
    std::vector<bool> checked;
    for (int id = 0; id < 4; ++id)
        checked.push_back(page.passBox(id)->isChecked());
    // The boxes are asked for by id from 0 to 3. Two passes are on in the record, depth with id 0
    // and render layers with id 3, so a mix-up of the ids would show here.
    EXPECT_EQ(checked, (std::vector<bool>{true, false, false, true}));
    page.passBox(VRenderPassesTab::Clown)->click();
    // A click changes the flag of its own pass only. Depth, on from the start, and normals, off
    // from the start, must stay as they were.
    EXPECT_TRUE(record->pass_clown);
    EXPECT_TRUE(record->pass_depth);
    EXPECT_FALSE(record->pass_normals);
    page.passBox(VRenderPassesTab::Clown)->click();
    EXPECT_FALSE(record->pass_clown);
    // There is no box with the id 7. Such an id must leave the record alone and not fall through
    // to one of the passes.
    page.buttonClicked(7);
    EXPECT_FALSE(record->pass_normals);
}

// The user's yes to overwriting removes the old image before the job is handed over, so an old
// file cannot be taken for the result of a job that is still running.
TEST_F(RenderDialogTest, BackgroundJobReplacesTheOldImageFirst)
{
    context->setFileName(scratch.filePath(QStringLiteral("cube.bip")));
    configuration.screenshotNumber = 3;
    record->output_type = VRENDER_PNG;
    VRenderDialog dialog(nullptr, context);
    ASSERT_EQ(record->file_name, "cube.3.png");
    QDir().mkpath(configuration.screenshotFolder);
    const QString old = QDir(configuration.screenshotFolder).filePath(QStringLiteral("cube.3.png"));
    QFile file(old);
    // The file is made only after the dialog has been bound. Had it existed earlier, the dialog
    // would have moved on to the next number, and there would be nothing to overwrite.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    bool oldGoneAtStart = false;
    // The hook runs while the render API receives the job. It notes the state at that moment,
    // because a look after the call could not tell which of the two came first.
    api->onJob = [&](const VRender_parm&) { oldGoneAtStart = !QFileInfo::exists(old); };
    prompts.answers.push_back(VPromptService::Yes);
    dialog.renderInBackground();
    ASSERT_EQ(api->jobs.size(), 1u);
    EXPECT_TRUE(oldGoneAtStart);
    EXPECT_TRUE(api->jobs[0].standalone);
    const QString jobScene = QString::fromStdString(api->jobs[0].job_scene);
    // The job's scene is named after the image with its extension, so jobs for different images do
    // not share a scene file.
    EXPECT_EQ(jobScene,
              QDir(configuration.sceneFolder).filePath(QStringLiteral("cube.3.png.background.ext")));
    // A started job uses up its name: the next image becomes number 4 at once, though the third
    // may not be written yet.
    EXPECT_EQ(record->file_name, "cube.4.png");
    EXPECT_FALSE(record->standalone) << "the job is a copy";

    // The running job's scene, as the render API writes it, is no orphan of the queue: showing
    // the Queue page leaves it.
    QFile scene(jobScene);
    ASSERT_TRUE(scene.open(QIODevice::WriteOnly));
    scene.write("//---tarvik:tsk:7---\n");
    scene.close();
    EXPECT_EQ(VRenderQueueFile::removeOrphanedJobScenes(configuration.sceneFolder, {}), QStringList());
    EXPECT_TRUE(QFileInfo::exists(jobScene));

    // A job that cannot start says so and keeps the name.
    api->jobResult = false;
    // The log is emptied so that the warning can come only from this second attempt. As the job
    // did not start, its number 4 is not used up.
    prompts.log.clear();
    dialog.renderInBackground();
    EXPECT_TRUE(
        logHas(prompts.log, QStringLiteral("warning: Vistrel 5: Failed to start the background render.")));
    EXPECT_EQ(record->file_name, "cube.4.png");
}

// Both the icon signal and the job write into one list, so the list shows their order and not just
// that both happened.
TEST_F(RenderDialogTest, AddToQueueStoresTheIconFirst)
{
    context->setFileName(scratch.filePath(QStringLiteral("cube.bip")));
    configuration.screenshotNumber = 5;
    record->output_type = VRENDER_PNG;
    VRenderDialog dialog(nullptr, context);
    QStringList events;
    QObject::connect(&dialog, &VRenderDialog::saveIconData, [&] { events << QStringLiteral("icon"); });
    api->onJob = [&](const VRender_parm&) { events << QStringLiteral("job"); };
    ASSERT_TRUE(dialog.addToQueue());
    EXPECT_EQ(events, (QStringList{QStringLiteral("icon"), QStringLiteral("job")}));
    ASSERT_EQ(api->jobs.size(), 1u);
    EXPECT_TRUE(api->jobs[0].add_to_queue);
    // A queued job's scene ends in ".ext" only, without the ".background" of a job that starts at
    // once, so the two kinds can be told apart by name.
    EXPECT_EQ(api->jobs[0].job_scene,
              QDir(configuration.sceneFolder).filePath(QStringLiteral("cube.5.png.ext")).toStdString());
    // The queue mark is set on the copy that goes to the render API. If it stayed on the shared
    // record, the next ordinary render would carry it too.
    EXPECT_FALSE(record->add_to_queue);
    EXPECT_EQ(context->statusMessage(), QStringLiteral("Added to the queue"));
    EXPECT_EQ(record->file_name, "cube.6.png");

    // A job the render API refuses is reported and keeps the name.
    api->jobResult = false;
    prompts.log.clear();
    EXPECT_FALSE(dialog.addToQueue());
    EXPECT_TRUE(
        logHas(prompts.log, QStringLiteral("critical: Failed add to queue: Failed to update the queue.")));
    EXPECT_EQ(record->file_name, "cube.6.png");
    // The recording API counts the refused job as well, so the number goes to 2. That is the
    // starting point for the check below that no further job is handed over.
    EXPECT_EQ(api->jobs.size(), 2u);

    // A queue file that cannot be written refuses before any job (the superuser writes anything).
    const QString queue = QDir(configuration.sceneFolder).filePath(QStringLiteral("q.xml"));
    QFile file(queue);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QFile::setPermissions(queue, QFile::ReadOwner);
    if (!QFileInfo(queue).isWritable()) {
        // The API would accept a job again, so the refusal that follows can come only from the
        // queue file.
        api->jobResult = true;
        prompts.log.clear();
        EXPECT_FALSE(dialog.addToQueue());
        EXPECT_EQ(api->jobs.size(), 2u);
        EXPECT_TRUE(logHas(prompts.log,
                           QStringLiteral("critical: Failed add to queue: Failed to update the queue.")));
        EXPECT_EQ(record->file_name, "cube.6.png");
    }
}

// The feature is replaced by a recorder that notes each step as text, so the test can compare
// which steps the dialog takes and in what order.
TEST_F(RenderDialogTest, TurntableStepsGoThroughTheFeature)
{
    RecordingTurntable turntableSteps;
    turntableSteps.root = scratch.path();
    turntableSteps.jobOutputType = VRENDER_PNG;
    // The feature is installed before the dialog is built, since without it the dialog leaves the
    // Turntable button disabled. The recorder is declared first, so it also outlives the dialog.
    VTurntableServices::install(&turntableSteps);
    VRenderDialog dialog(nullptr, context);
    EXPECT_TRUE(dialog.outputPage()->outputButton(VRenderMainTab::Turntable)->isEnabled());
    VVRSettings& turntable = render->turntableSettings();
    turntable.vr_enabled = true;
    turntable.vrType = VVRSettings::Turntable;
    turntable.name = QStringLiteral("spin");
    turntable.folder = scratch.filePath(QStringLiteral("vr"));
    QDir().mkpath(turntable.folder);

    // A queued frame grid has no work folder of its own.
    dialog.renderInBackground();
    ASSERT_EQ(api->jobs.size(), 1u);
    EXPECT_TRUE(turntableSteps.calls.contains(QStringLiteral("setupRenderJob <none>")))
        << turntableSteps.calls.join('\n').toStdString();

    // No work folder: nothing renders.
    turntableSteps.calls.clear();
    turntableSteps.workFolderResult = false;
    // With the first step failing, the list must hold that step alone: no job is set up for a
    // folder that does not exist.
    EXPECT_FALSE(dialog.renderVR());
    EXPECT_EQ(turntableSteps.calls, QStringList{QStringLiteral("createWorkFolder")});

    // The frames of a render become the page, then the work folder goes.
    turntableSteps.workFolderResult = true;
    turntableSteps.calls.clear();
    dialog.renderVR();
    const QString work = scratch.filePath(QStringLiteral("_temp_VistrelVR_0"));
    // Entry 0 is the creation of the work folder, and entry 1 passes that folder on to the job.
    // value() gives an empty string where there is no such entry, so a missing step fails the
    // comparison and does not stop the program.
    EXPECT_EQ(turntableSteps.calls.value(1), QStringLiteral("setupRenderJob ") + work);
    turntableSteps.calls.clear();
    EXPECT_TRUE(dialog.finishVR(true));
    // The order is part of the contract: the page is made from the frames in the work folder, so
    // that folder may go only after the page has been written and deployed.
    EXPECT_EQ(turntableSteps.calls,
              (QStringList{QStringLiteral("writeWebPage ") + work + QStringLiteral(" png"),
                           QStringLiteral("deployAttended"), QStringLiteral("removeWorkFolder ") + work}));

    // An output that could not be written is told, and nothing is published.
    dialog.renderVR();
    turntableSteps.calls.clear();
    turntableSteps.outputResult = false;
    prompts.log.clear();
    EXPECT_TRUE(dialog.finishVR(true));
    // The deploy step is missing here, but the work folder is removed all the same, so a failed
    // output leaves no frames behind. finishVR returns true in this case too, and only the message
    // tells of the failure.
    EXPECT_EQ(turntableSteps.calls,
              (QStringList{QStringLiteral("writeWebPage ") + work + QStringLiteral(" png"),
                           QStringLiteral("removeWorkFolder ") + work}));
    EXPECT_TRUE(logHas(prompts.log, QStringLiteral("The turntable output could not be written to")))
        << prompts.log.join('\n').toStdString();
}

// A render started from the dialog runs on the output thread over the render API; when the API
// goes (a scene is opened, the program ends), that render is over and its clean-up has run, so
// neither the thread nor its queued clean-up reaches the freed API afterwards.
TEST_F(RenderDialogTest, TheOutputThreadsRenderEndsBeforeItsApiGoes)
{
    RecordingTurntable turntableSteps;
    turntableSteps.root = scratch.path();
    VTurntableServices::install(&turntableSteps);
    VRenderDialog dialog(nullptr, context);
    VVRSettings& turntable = render->turntableSettings();
    turntable.vr_enabled = true;
    turntable.vrType = VVRSettings::Turntable;
    turntable.folder = scratch.filePath(QStringLiteral("vr"));
    // The output thread is shared by the whole program, so the spy is connected just before the
    // render and counts this render only.
    QSignalSpy done(&outputThread(), &VOutputThread::renderingDone);
    ASSERT_TRUE(dialog.renderVR());
    // The thread keeps a plain pointer to the API. That is why it has to be finished and cleared
    // before the API is freed.
    EXPECT_EQ(outputThread().api, render->currentApi());

    // The test runs no event loop of its own, so nothing after this call could still finish the
    // render. All that is checked below must hold when shutdownApi returns: the thread has
    // stopped, its end was told once, and its pointer is cleared.
    render->shutdownApi();
    EXPECT_FALSE(outputThread().isRunning());
    EXPECT_EQ(done.count(), 1) << "the clean-up ran before the API went";
    EXPECT_EQ(outputThread().api, nullptr);
}

// Nothing is installed here, in contrast to the tests above, and the button must be disabled from
// the start so that no step is asked of a feature that is not there.
TEST_F(RenderDialogTest, WithoutTheTurntableFeatureVistrelVRIsUnavailable)
{
    VRenderDialog dialog(nullptr, context);
    EXPECT_FALSE(dialog.outputPage()->outputButton(VRenderMainTab::Turntable)->isEnabled());
}

// The dialog takes over each connection it is given and is the one to delete it. Having a
// connection is also what enables the network mode.
TEST_F(RenderDialogTest, TheNetworkQueueConnectionIsHandedOver)
{
    VRenderDialog dialog(nullptr, context);
    QAbstractButton* network = dialog.outputPage()->modeButton(VRenderMainTab::SendToNetwork);
    EXPECT_FALSE(network->isEnabled()) << "no network queue program";
    // A QPointer becomes null when its object is deleted, so the test can ask about the connection
    // after the dialog has deleted it.
    QPointer<LocalConnection> first = new LocalConnection;
    dialog.onNewConnection(first);
    EXPECT_TRUE(network->isEnabled());
    EXPECT_EQ(dialog.networkConnection(), first.data());

    QPointer<LocalConnection> second = new LocalConnection;
    dialog.onNewConnection(second);
    // The replaced connection is gone as soon as the call returns, without any events being
    // handled in between.
    EXPECT_TRUE(first.isNull()) << "the connection held before is deleted";
    EXPECT_EQ(dialog.networkConnection(), second.data());

    // The queue program went offline: the connection goes.
    emit second->disconnected(second);
    EXPECT_EQ(dialog.networkConnection(), nullptr);
    // The dialog lets go of the connection at once, but the object is deleted only later, because
    // it is still sending the signal that the dialog answers. Outside an event loop such deletions
    // wait until they are sent explicitly like this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
}

// The dialog lives for the program. After another scene is opened every page shows that scene's
// settings, and the turntable set-up a Render stores into the scene is the new scene's own (a
// scene without one gets the defaults and a name of its own), never the last scene's.
TEST_F(RenderDialogTest, AfterAnotherSceneEveryPageShowsItsSettingsAndRenderStoresItsTurntable)
{
    RecordingTurntable turntableSteps;
    turntableSteps.root = scratch.path();
    VTurntableServices::install(&turntableSteps);
    // The first scene's values are there to be left behind: if its name or its host appears after
    // a later scene is opened, a page has kept old settings.
    VVRSettings showroom;
    showroom.name = QStringLiteral("showroom.1_VR.2");
    showroom.width = 800;
    showroom.height = 600;
    showroom.ftpHost = QStringLiteral("ftp.showroom.example");
    api->sceneText = showroom.toText().toStdString();
    record->ray_bounces = 5;
    record->pass_depth = true;
    record->region_rendering = true;
    // The dialog is held by a pointer so that the test can end it before the test itself ends and
    // then look at what its destructor stored.
    auto dialog = std::make_unique<VRenderDialog>(nullptr, context);
    VRenderVRWidget* turntablePage = dialog->outputPage()->turntablePage();
    ASSERT_EQ(turntablePage->nameEdit()->text(), showroom.name);
    ASSERT_EQ(turntablePage->ftpHostEdit()->text(), showroom.ftpHost);

    VVRSettings spin;
    spin.name = QStringLiteral("spin");
    spin.hFrames = 6;
    spin.vFrames = 2;
    spin.width = 640;
    spin.height = 480;
    spin.ftpHost = QStringLiteral("ftp.spin.example");
    const VVRSettings defaults;
    struct Case {
        const char* scene;
        std::optional<VVRSettings> turntable;
        int width, rayBounces;
        bool depth, region;
    };
    // Each row differs from the scene before it. The second one comes after "spin", so a set-up
    // kept by mistake would show as 6 frames or as its host, and both boxes have to change from
    // off to on.
    const Case cases[] = {
        {"a scene with a turntable set-up of its own", spin, 1200, 3, false, false},
        {"a scene without one", std::nullopt, 900, 7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // File > Open: the dialog hears the scene go; the render context then holds the new
        // scene's record, the API its text, and the view takes the new scene's size before the
        // dialog takes up the scene.
        dialog->unbind();
        // The new record starts as a copy of the old one, so it has to be made before the context
        // gets its replacement. The context takes the raw pointer over, and the test's own pointer
        // follows it so that later checks read the new scene.
        auto* next = new VRender_parm(*record);
        next->width = c.width;
        next->height = c.width / 2;
        next->ray_bounces = c.rayBounces;
        next->pass_depth = c.depth;
        next->region_rendering = c.region;
        render->setRenderOutput(next);
        record = next;
        // The text is cleared first, so that a scene without a set-up really has none and does not
        // keep the text that the last Render stored.
        api->sceneText.reset();
        if (c.turntable)
            api->sceneText = c.turntable->toText().toStdString();
        render->setRealtimeResolution(c.width, c.width / 2);
        dialog->rebind();

        // A scene without a set-up is compared with a default-built one. Only the name is checked
        // apart, because the dialog makes one up from the image number.
        const VVRSettings& expected = c.turntable ? *c.turntable : defaults;
        const QString shownName = turntablePage->nameEdit()->text();
        if (c.turntable)
            EXPECT_EQ(shownName, expected.name);
        else
            EXPECT_TRUE(shownName.endsWith(QStringLiteral("_VR.%1").arg(configuration.screenshotNumber)) &&
                        !shownName.startsWith(QStringLiteral("showroom")))
                << "a name of its own, not " << shownName.toStdString();
        EXPECT_EQ(turntablePage->horizontalFramesEdit()->value(), expected.hFrames);
        EXPECT_EQ(turntablePage->verticalFramesEdit()->value(), expected.vFrames);
        // The turntable has a size of its own: 640 for "spin", while the still image of the same
        // scene is 1200 wide. The two must not be mixed when the pages are filled.
        EXPECT_EQ(turntablePage->widthEdit()->text().toInt(), expected.width);
        EXPECT_EQ(turntablePage->heightEdit()->text().toInt(), expected.height);
        EXPECT_EQ(turntablePage->ftpHostEdit()->text(), expected.ftpHost);
        // The group has no flag of its own in this check: it is on exactly when the scene names a
        // host.
        EXPECT_EQ(turntablePage->ftpGroup()->isChecked(), !expected.ftpHost.isEmpty());
        EXPECT_EQ(dialog->outputPage()->imagePage()->widthEdit()->text().toInt(), c.width);
        EXPECT_EQ(dialog->qualityPage()->rayBounceEdit()->value(), c.rayBounces);
        EXPECT_EQ(dialog->passesPage()->passBox(VRenderPassesTab::Depth)->isChecked(), c.depth);
        EXPECT_EQ(dialog->regionPage()->regionBox()->isChecked(), c.region);

        // Render stores the turntable set-up into the scene: this scene's.
        dialog->outputPage()->setRenderMode(VRenderMainTab::Background);
        // Background mode hands the job to the recording API, so the set-up is stored without a
        // render on the output thread.
        dialog->renderAction();
        ASSERT_TRUE(api->sceneText.has_value());
        VVRSettings stored;
        // The stored text is read back through the same class that wrote it, so the checks compare
        // values and do not depend on the layout of the text.
        stored.fromText(api->sceneText->c_str());
        if (c.turntable)
            EXPECT_EQ(stored.name, expected.name);
        else
            EXPECT_TRUE(stored.name.isEmpty() || stored.name == shownName) << stored.name.toStdString();
        // These values come from the scene text and not from the page's fields, so they show what
        // a later opening of this scene would find.
        EXPECT_EQ(stored.hFrames, expected.hFrames);
        EXPECT_EQ(stored.vFrames, expected.vFrames);
        EXPECT_EQ(stored.width, expected.width);
        EXPECT_EQ(stored.ftpHost, expected.ftpHost);
    }
    // Going with the program, the dialog stores the last scene's own set-up too.
    dialog.reset();
    VVRSettings stored;
    // The API outlives the dialog and still holds the text. The last scene had no set-up, so its
    // text must give the default frames and an empty host, and nothing of "spin" or the showroom.
    stored.fromText(api->sceneText->c_str());
    EXPECT_EQ(stored.hFrames, defaults.hFrames);
    EXPECT_TRUE(stored.ftpHost.isEmpty());
}
