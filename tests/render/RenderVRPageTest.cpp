// The turntable page: angle increments and rules, size at the view's aspect, format and
// quality, animation frames from the timeline, output names, the quality preview, the FTP
// group with its checked entries, and what it asks of the turntable feature.
#include "HostValidator.h"
#include "LineEdit.h"
#include "RenderPagesTestSupport.h"
#include "VDoubleSliderEdit.h"
#include "VFileEdit.h"
#include "VIntegerSliderEdit.h"
#include "VQualityPreviewWindow.h"
#include "VRenderVRWidget.h"
#include "VScriptedPromptService.h"
#include "VTurntableServices.h"
#include "VVRSettings.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace
{

// The exact style sheets the entries set: red for an empty entry, yellow for an unfinished one,
// plain for a valid or disabled one. The tests compare whole strings, so a changed space or letter
// case fails them.
const QString kRed = QStringLiteral("QLineEdit { background: #DF0101; }");
const QString kYellow = QStringLiteral("QLineEdit { background: #F3F781; }");
const QString kPlain = QStringLiteral("QLineEdit { }");

// A chooser that records what the page asks of it.
class FakeChooser : public VRotationCenterChooser
{
  public:
    // The widget belongs to its Qt parent; the fake never deletes it.
    explicit FakeChooser(QWidget* parent) : shown(new QWidget(parent)) {}
    QWidget* widget() override { return shown; }
    void populate(int centerNodeId) override { populated << centerNodeId; }
    void setCenterType(int type, bool cameraSettingsChanged) override
    {
        // Both lists grow together, so the same index in each belongs to the same call.
        centerTypes << type;
        cameraFlags << cameraSettingsChanged;
    }
    QWidget* shown;
    QList<int> populated;
    QList<int> centerTypes;
    QList<bool> cameraFlags;
};

// The turntable feature as the tests need it: a recording FTP test and a fake chooser.
class FakeTurntable : public VTurntableServices
{
  public:
    explicit FakeTurntable(VConfigurationContext* configuration) : configuration(configuration) {}
    bool testFtpSettings(const VVRSettings& settings, QWidget*) override
    {
        // What the test would reach: the record's own host, else the configuration's.
        bool fromScene = false;
        // Filled from the live configuration on every call, so values the page wrote just before
        // the button was clicked are the ones recorded.
        VVRFtpSettings configured;
        configured.host = configuration->ftpHost;
        configured.port = configuration->ftpPort;
        configured.remoteRoot = configuration->ftpRemoteRoot;
        configured.username = configuration->ftpUsername;
        configured.password = configuration->ftpPassword;
        // fromScene is handed to ftpSettings before it is stored, so the two statements must keep
        // this order. An entry in testedFromScene belongs to the entry of the same index in
        // tested.
        tested << ftpSettings(settings, configured, fromScene);
        testedFromScene << fromScene;
        return true;
    }
    std::unique_ptr<VRotationCenterChooser> createRotationCenterChooser(QWidget* parent) override
    {
        auto made = std::make_unique<FakeChooser>(parent);
        // The raw pointer is taken before ownership moves to the caller. It dangles once that
        // owner destroys the chooser, so use it only while the page lives.
        chooser = made.get();
        return made;
    }
    // The page never reaches the output steps.
    bool createWorkFolder(const VVRSettings&, QString&) override { return false; }
    void removeWorkFolder(const QString&) override {}
    bool setupRenderJob(const VVRSettings&, VRender_parm&, const QString*) override { return false; }
    bool setupAnimationRenderJob(VVRSettings&, VRender_parm&) override { return false; }
    bool createOutput(VVRSettings&, const QString&, bool&) override { return false; }
    void deleteOutput(const VVRSettings&) override {}
    bool writeWebPage(const VVRSettings&, const QString&, bool, float, float, bool&) override
    {
        return false;
    }
    void showIBooksNotice(VVRSettings&, QWidget*) override {}

    VConfigurationContext* configuration;
    QList<VVRFtpSettings> tested;
    QList<bool> testedFromScene;
    FakeChooser* chooser = nullptr;
};

// Installs the fake turntable feature around each test and offers helpers for the timeline and the
// FTP entries. Pages must be built inside the test body, after SetUp, because a page asks for its
// chooser while it is being constructed.
class RenderVRPage : public RenderPagesTest
{
  protected:
    void SetUp() override
    {
        RenderPagesTest::SetUp();
        VTurntableServices::install(&turntable);
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, so it is withdrawn before the
        // members are destroyed.
        VTurntableServices::install(nullptr);
        // The timeline still points at the node inside spin, which dies after TearDown, so it is
        // emptied here first.
        timeline->clear();
        RenderPagesTest::TearDown();
    }
    void timelineOf(float seconds, double fps)
    {
        // Replacing spin destroys the previous animation while the timeline may still point at its
        // node, so call this once in a test. The frame count that results is seconds times fps,
        // for example 4 x 30 = 120.
        spin = std::make_unique<TimelineAnimation>(seconds);
        timeline->addAnimation(&spin->node);
        timeline->setFps(fps);
    }
    // Gives the first line edit inside the composite control, or null when it has none.
    static QLineEdit* fieldOf(QWidget* sliderEdit) { return sliderEdit->findChild<QLineEdit*>(); }
    // The FTP group filled in as a user does it.
    static void fillFtp(VRenderVRWidget& page, const QString& host, const QString& user,
                        const QString& password)
    {
        // Checked first, because Qt keeps the children of an unchecked group box disabled.
        page.ftpGroup()->setChecked(true);
        typeInto(page.ftpHostEdit(), host);
        typeInto(page.ftpRemoteRootEdit(), QStringLiteral("/www"));
        typeInto(page.ftpUsernameEdit(), user);
        typeInto(page.ftpPasswordEdit(), password);
    }

    VScriptedPromptService prompts;
    // Declared after prompts so that it goes first when the fixture is destroyed.
    VPromptServiceGuard promptGuard{&prompts};
    FakeTurntable turntable{&configuration};
    std::unique_ptr<TimelineAnimation> spin;
};

} // namespace

// The divisor is the frame count when the range closes on itself and one less otherwise, because
// an open range shows both of its ends. The vertical range from -90 to 90 counts as closed too. A
// single frame has no step, so the label says N/A instead of dividing by zero.
TEST_F(RenderVRPage, AngleIncrementsCloseTheCircleOnlyOverAFullTurn)
{
    struct Case {
        int frames;
        float begin, end;
        bool horizontal;
        const char* expected;
    } cases[] = {
        {36, -180, 180, true, "10.0"}, // 360 / 36: the last frame would repeat the first
        {36, -180, 170, true, "10.0"}, // 350 / 35
        {12, 0, 90, true, "8.2"},      // 90 / 11
        {1, -180, 180, true, "N/A"},   {36, -90, 90, false, "5.0"}, // 180 / 36
        {36, -90, 80, false, "4.9"},                                // 170 / 35 = 4.857
        {9, 0, 45, false, "5.6"},                                   // 45 / 8 = 5.625
    };
    VRenderVRWidget page(context);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        VVRSettings& vr = page.settings();
        // Both counts go back to 2, so the axis not under test contributes a factor of 2 to the
        // image count: 36 frames give 72 images. The one page serves all cases, and angles left on
        // the other axis do not matter because only the tested axis's label is read.
        vr.hFrames = vr.vFrames = 2;
        (c.horizontal ? vr.hFrames : vr.vFrames) = c.frames;
        (c.horizontal ? vr.uAngleBegin : vr.vAngleBegin) = c.begin;
        (c.horizontal ? vr.uAngleEnd : vr.vAngleEnd) = c.end;
        // The fields were written directly, so the page has to be told to read them again.
        page.updateFromSettings();
        QLabel* label = c.horizontal ? page.horizontalIncrementLabel() : page.verticalIncrementLabel();
        EXPECT_EQ(label->text(), QString::fromLatin1(c.expected));
        EXPECT_EQ(page.imageCountLabel()->text(), QString::number(2 * c.frames));
    }
}

// Begin stays at least one degree below end. Typing past the other end pushes that end along:
// begin 200 moves the end from 180 to 201. At a limit the typed value gives way instead: a
// vertical begin of 270 becomes 269 so that the end fits at 270, and a vertical end of -95 becomes
// -89 above a begin of -90.
TEST_F(RenderVRPage, AngleRangesKeepTheirOrderWithinTheirLimits)
{
    struct Case {
        const char* name;
        int control; // 0 u begin, 1 u end, 2 v begin, 3 v end
        const char* typed;
        float uBegin, uEnd, vBegin, vEnd;
    } cases[] = {
        {"horizontal begin past the end", 0, "200", 200, 201, -90, 90},
        {"horizontal end before the begin", 1, "-200", -201, -200, -90, 90},
        {"vertical begin dragged to 270", 2, "270", -180, 180, 269, 270},
        {"vertical begin past the end", 2, "100", -180, 180, 100, 101},
        {"vertical end below the lowest", 3, "-95", -180, 180, -90, -89},
        {"vertical end inside", 3, "10", -180, 180, -90, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VRenderVRWidget page(context);
        // Gives every case the same start, -180 to 180 and -90 to 90, which are the values
        // expected for the angles a case does not touch.
        page.settings().setDefaults();
        page.updateFromSettings();
        // The order must match the control numbers in the table.
        VDoubleSliderEdit* controls[] = {page.uAngleBeginEdit(), page.uAngleEndEdit(), page.vAngleBeginEdit(),
                                         page.vAngleEndEdit()};
        typeInto(fieldOf(controls[c.control]), QString::fromLatin1(c.typed));
        const VVRSettings& vr = page.settings();
        EXPECT_FLOAT_EQ(vr.uAngleBegin, c.uBegin);
        EXPECT_FLOAT_EQ(vr.uAngleEnd, c.uEnd);
        EXPECT_FLOAT_EQ(vr.vAngleBegin, c.vBegin);
        EXPECT_FLOAT_EQ(vr.vAngleEnd, c.vEnd);
        // The corrected value must reach the controls as well as the record: after typing 270 the
        // begin control has to hold 269.
        EXPECT_FLOAT_EQ(page.vAngleBeginEdit()->value(), c.vBegin);
        EXPECT_FLOAT_EQ(page.vAngleEndEdit()->value(), c.vEnd);
    }
}

// Whichever of width and height was typed last is kept, and the other is worked out from the
// aspect. With an aspect of 2, a width of 1001 gives 500.5 and so a height of 501, where rounding
// halves to even would give 500. A height of 333 gives a width of 666.
TEST_F(RenderVRPage, TheSizeFollowsTheViewAspectRoundingHalvesAwayFromZero)
{
    render->setRealtimeResolution(2000, 1000);
    VRenderVRWidget page(context);
    EXPECT_DOUBLE_EQ(page.aspectRatio(), 2.0);
    typeInto(page.widthEdit(), QStringLiteral("1001"));
    EXPECT_EQ(page.heightEdit()->text(), QStringLiteral("501"));
    EXPECT_EQ(page.settings().width, 1001);
    EXPECT_EQ(page.settings().height, 501);
    typeInto(page.heightEdit(), QStringLiteral("333"));
    EXPECT_EQ(page.widthEdit()->text(), QStringLiteral("666"));
    EXPECT_EQ(page.settings().width, 666);

    // A view of no height keeps the aspect the page had.
    render->setRealtimeResolution(640, 0);
    EXPECT_DOUBLE_EQ(page.aspectRatio(), 2.0);
    // The height was typed last: it holds and the width follows the new aspect.
    render->setRealtimeResolution(300, 400);
    EXPECT_DOUBLE_EQ(page.aspectRatio(), 0.75);
    EXPECT_EQ(page.settings().height, 333);
    EXPECT_EQ(page.settings().width, 250); // 333 x 0.75 = 249.75
    // Leaving the width field as it shows keeps the height typed.
    emit page.widthEdit()->editingFinished();
    EXPECT_EQ(page.settings().height, 333);
}

// For PNG the slider holds a tenth of the quality, while the entry and the record stay on the
// scale to 100. Each change of format must therefore convert the position along with the range: 80
// becomes 8 of 10, and 50 goes from position 5 back to 50 of 100. Alpha follows the format in both
// directions.
TEST_F(RenderVRPage, PngQualityMovesInTensOnTheSlider)
{
    VRenderVRWidget page(context);
    typeInto(page.qualityEdit(), QStringLiteral("80"));
    // Entry 1 of the format list is PNG and entry 0 is JPEG.
    page.formatList()->setCurrentIndex(1);
    EXPECT_EQ(record->output_type, int(VRENDER_PNG));
    EXPECT_TRUE(record->alpha);
    EXPECT_TRUE(page.alphaBox()->isChecked());
    EXPECT_EQ(page.qualitySlider()->maximum(), 10);
    EXPECT_EQ(page.qualitySlider()->value(), 8);
    EXPECT_EQ(page.qualityEdit()->text(), QStringLiteral("80"));

    page.qualitySlider()->setValue(5);
    EXPECT_EQ(page.qualityEdit()->text(), QStringLiteral("50"));
    EXPECT_EQ(page.settings().quality, 50);

    page.formatList()->setCurrentIndex(0);
    EXPECT_EQ(record->output_type, int(VRENDER_JPEG));
    EXPECT_FALSE(record->alpha);
    EXPECT_FALSE(page.alphaBox()->isChecked());
    EXPECT_EQ(page.qualitySlider()->maximum(), 100);
    EXPECT_EQ(page.qualitySlider()->value(), 50);
}

// In animation mode the horizontal count stands for the timeline's frames, 4 s x 30 = 120, and the
// vertical count is held at 1. There is no angle step then, so the increment reads N/A.
TEST_F(RenderVRPage, AnimationFramesTakeTheTimelineFrames)
{
    // The animation has to exist before the page is used, since the frames box is only enabled
    // when the timeline has one.
    timelineOf(4.0f, 30.0);
    VRenderVRWidget page(context);
    // isVisible() is true only when the parents are shown as well, so the loop box checks below
    // need a shown page.
    page.show();
    ASSERT_TRUE(page.framesEnabledBox()->isEnabled());
    EXPECT_TRUE(page.framesEnabledBox()->toolTip().isEmpty());
    page.framesEnabledBox()->click();
    const VVRSettings& vr = page.settings();
    EXPECT_EQ(vr.vrType, int(VVRSettings::Animation));
    EXPECT_TRUE(vr.vr_enabled);
    EXPECT_EQ(vr.vFrames, 1);
    EXPECT_EQ(vr.hFrames, 120);
    EXPECT_EQ(page.horizontalFramesEdit()->value(), 120);
    EXPECT_FALSE(page.verticalFramesEdit()->isEnabled());
    EXPECT_EQ(page.fpsLabel()->text(), QStringLiteral("30"));
    EXPECT_EQ(page.durationLabel()->text(), QStringLiteral("00:00:04:000"));
    EXPECT_EQ(page.horizontalIncrementLabel()->text(), QStringLiteral("N/A"));
    EXPECT_TRUE(page.loopBox()->isVisible());
    EXPECT_EQ(page.timeRangeGroup()->checkedId(), 0);
    EXPECT_EQ(record->frame_count, 120);
    EXPECT_EQ(record->last_frame, 120);

    // 60 frames over the 4 seconds: 15 frames per second, for the render and the timeline.
    typeInto(fieldOf(page.horizontalFramesEdit()), QStringLiteral("60"));
    EXPECT_EQ(page.fpsLabel()->text(), QStringLiteral("15"));
    EXPECT_FLOAT_EQ(record->fps, 15.0f);
    EXPECT_DOUBLE_EQ(timeline->fps(), 15.0);
    EXPECT_EQ(record->last_frame, 60);

    // The second click leaves animation mode: the type goes back to 0, the vertical count can be
    // edited again and the loop box disappears.
    page.framesEnabledBox()->click();
    EXPECT_EQ(page.settings().vrType, 0);
    EXPECT_TRUE(page.verticalFramesEdit()->isEnabled());
    EXPECT_FALSE(page.loopBox()->isVisible());
}

// A record can ask for animation frames while the timeline is empty. The box must then be disabled
// and also unchecked, whatever the record says, and the tool tip tells the user what is needed.
TEST_F(RenderVRPage, WithoutAnAnimationTheFramesChoiceIsOff)
{
    VRenderVRWidget page(context);
    page.settings().vrType = VVRSettings::Animation;
    page.show();
    EXPECT_FALSE(page.framesEnabledBox()->isEnabled());
    EXPECT_FALSE(page.framesEnabledBox()->isChecked());
    EXPECT_EQ(page.framesEnabledBox()->toolTip(), QStringLiteral("Create an animation to use this option."));
}

// The first name drops the extension of the record's file name and adds "_VR." and the screenshot
// number, so "car.jpg" with 12 becomes "car_VR.12". It reaches the record's file name through
// applyOutputName.
TEST_F(RenderVRPage, OutputNamesFollowTheScreenshotNumber)
{
    // Set before the page is built, because the page makes its first name during construction.
    record->file_name = "car.jpg";
    configuration.screenshotNumber = 12;
    VRenderVRWidget page(context);
    EXPECT_EQ(page.nameEdit()->text(), QStringLiteral("car_VR.12"));
    EXPECT_EQ(page.settings().name, QStringLiteral("car_VR.12"));
    page.applyOutputName();
    EXPECT_EQ(record->file_name, "car_VR.12");

    struct Case {
        const char* name;
        // Only a number at the very end moves on: "12" becomes "13", while "v2_x" keeps the digit
        // in its middle and an empty name stays empty.
        const char* expected;
    } cases[] = {{"car_VR.12", "car_VR.13"}, {"car", "car"}, {"12", "13"}, {"", ""}, {"v2_x", "v2_x"}};
    configuration.screenshotNumber = 13;
    for (const Case& c : cases) {
        // A marker text that shows whether nextName wrote to the entry: it must survive when the
        // name does not change.
        page.nameEdit()->setText(QStringLiteral("shown before"));
        page.settings().name = QString::fromLatin1(c.name);
        page.nextName();
        EXPECT_EQ(page.settings().name, QString::fromLatin1(c.expected)) << c.name;
        const bool changed = QLatin1String(c.name) != QLatin1String(c.expected);
        EXPECT_EQ(page.nameEdit()->text(),
                  changed ? QString::fromLatin1(c.expected) : QStringLiteral("shown before"));
    }

    // A name the user typed is written as typed, render after render.
    page.nameEdit()->setText(QStringLiteral("bearing2"));
    // setText does not emit textEdited, so the signal is sent by hand to make the page take the
    // name as typed by the user. The name ends in a digit on purpose, since an untyped one would
    // be renumbered.
    emit page.nameEdit()->textEdited(QStringLiteral("bearing2"));
    page.nextName();
    EXPECT_EQ(page.settings().name, QStringLiteral("bearing2"));
    page.applyOutputName();
    EXPECT_EQ(record->file_name, "bearing2");
}

// Browse takes the path from the scripted prompt, stores it in the record and shows the picture at
// its own 40 x 40 size. Reset puts the built-in resource path back into the record, not an empty
// string.
TEST_F(RenderVRPage, TheLoadingIconFallsBackToTheBuiltInOne)
{
    VRenderVRWidget page(context);
    EXPECT_EQ(page.loadingIconNameLabel()->text(), QStringLiteral("Default loading icon"));
    const QString icon = QDir::temp().filePath(QStringLiteral("vr-loading-icon-test.png"));
    // A real image is saved because the preview label has to load it from disk.
    QImage square(40, 40, QImage::Format_RGB32);
    square.fill(Qt::red);
    ASSERT_TRUE(square.save(icon));
    // The answer must be queued before Browse is clicked, since the click asks for it at once.
    prompts.files.push_back({icon});
    page.show();
    // The button is found by its caption. If the caption changes, nothing is clicked and the
    // checks after the loop fail.
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Browse"))
            button->click();
    EXPECT_EQ(page.settings().loadingIcon, icon);
    EXPECT_FALSE(page.loadingIconPreviewLabel()->isHidden());
    EXPECT_EQ(page.loadingIconPreviewLabel()->pixmap().size(), QSize(40, 40));
    EXPECT_TRUE(page.loadingIconNameLabel()->text().endsWith(QStringLiteral("vr-loading-icon-test.png")));
    for (QPushButton* button : page.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Reset"))
            button->click();
    EXPECT_EQ(page.loadingIconNameLabel()->text(), QStringLiteral("Default loading icon"));
    EXPECT_EQ(page.settings().loadingIcon, QStringLiteral(":/res/VR/vs_logo.png"));
    QFile::remove(icon);
}

// The page hands the renderer a changed copy of its record: one frame, no animation, no job scene,
// and a file in the temporary folder. The quality window then opens on the image the renderer
// wrote.
TEST_F(RenderVRPage, ThePreviewRendersOneStillAndOpensTheQualityWindow)
{
    VRenderVRWidget page(context);
    typeInto(page.widthEdit(), QStringLiteral("320"));
    page.formatList()->setCurrentIndex(1);
    // Animation values are set on purpose, to show that the still overrides them and that the
    // page's own record keeps them.
    record->animation_rendering = true;
    record->frame_count = 50;
    VRender_parm rendered;
    // Keeps what it was given for the checks below and writes a real image where the page will
    // look for it. Its result tells the page whether there is an image to show.
    page.setPreviewRenderer([&rendered](VRender_parm& still) {
        rendered = still;
        QImage image(still.width, still.height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image.save(QDir(QString::fromStdString(still.render_folder))
                              .filePath(QString::fromStdString(still.file_name)));
    });
    QString openedFormat;
    // The window is modal, so click() does not return until it closes. The timer is therefore
    // started beforehand and fires inside the window's own event loop, where it notes the image
    // and closes the window. If no such window is active, openedFormat stays empty and the check
    // after the click fails.
    QTimer::singleShot(0, [&openedFormat] {
        if (auto* window = qobject_cast<VQualityPreviewWindow*>(QApplication::activeModalWidget())) {
            openedFormat =
                window->encodedImage().isNull() ? QStringLiteral("empty") : QStringLiteral("shown");
            window->reject();
        }
    });
    page.previewButton()->click();
    EXPECT_EQ(openedFormat, QStringLiteral("shown"));
    EXPECT_EQ(rendered.file_name, "preview.png");
    EXPECT_EQ(QDir(QString::fromStdString(rendered.render_folder)), QDir(QDir::tempPath()));
    EXPECT_EQ(rendered.width, page.settings().width);
    EXPECT_EQ(rendered.height, page.settings().height);
    EXPECT_EQ(rendered.frame_count, 1);
    EXPECT_FALSE(rendered.animation_rendering);
    EXPECT_TRUE(rendered.job_scene.empty());
    EXPECT_STREQ(rendered.output_driver, "qtgui");
    // The page's own record is left as it was.
    EXPECT_TRUE(record->animation_rendering);
    EXPECT_EQ(record->frame_count, 50);

    // A renderer that fails must lead to the warning and not to the window; no timer is waiting
    // here to close one.
    page.setPreviewRenderer([](VRender_parm&) { return false; });
    page.previewButton()->click();
    // value() gives an empty string when the log is empty, so a missing warning fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(prompts.log.value(prompts.log.size() - 1),
              QStringLiteral("warning: Preview Failed: Failed to render the preview image."));
    QFile::remove(QDir::temp().filePath(QStringLiteral("preview.png")));
}

// Values go both ways: the record fills the chooser when the page is shown, and the chooser's
// notifications write back into the record.
TEST_F(RenderVRPage, TheRotationCentreChooserIsShownAndReportsIntoTheRecord)
{
    VRenderVRWidget page(context);
    // The pointer is used below, so the test stops here if the page asked for no chooser.
    ASSERT_NE(turntable.chooser, nullptr);
    // Set after construction and before show(). The lists below must hold exactly one entry each,
    // so the chooser is filled once, on showing, and not already during construction.
    page.settings().centerNodeId = 42;
    page.settings().vrCenterType = 3;
    page.settings().cameraSettingsChanged = true;
    page.show();
    EXPECT_EQ(turntable.chooser->populated, QList<int>{42});
    EXPECT_EQ(turntable.chooser->centerTypes, QList<int>{3});
    EXPECT_EQ(turntable.chooser->cameraFlags, QList<bool>{true});
    turntable.chooser->rotationCenterModeChanged(2);
    turntable.chooser->selectedNodeIdChanged(7);
    EXPECT_EQ(page.settings().vrCenterType, 2);
    EXPECT_EQ(page.settings().centerNodeId, 7);

    // Without the turntable feature there is no chooser.
    VTurntableServices::install(nullptr);
    VRenderVRWidget bare(context);
    EXPECT_EQ(bare.rotationCenterChooser(), nullptr);
    EXPECT_FALSE(bare.testFtpButton()->isEnabled());
}

// Intermediate text may stand in the entry while the user goes on typing, as "host." on the way to
// "host.com". Invalid text is refused by a line edit as it is typed, as with a space or an
// underscore. A part that begins or ends with a hyphen, or a name that begins with a digit like
// "1abc.com", is not accepted but can still be typed.
TEST(HostValidatorTest, HostsAreNamesOrAddresses)
{
    struct Case {
        const char* text;
        QValidator::State expected;
    } cases[] = {
        {"ftp.example.com", QValidator::Acceptable},
        {"my-host.a1.org", QValidator::Acceptable},
        {"a", QValidator::Acceptable},
        {"192.168.0.12", QValidator::Acceptable},
        {"::1", QValidator::Acceptable},
        {"host.", QValidator::Intermediate},
        {"-host", QValidator::Intermediate},
        {"host-.com", QValidator::Intermediate},
        {"1abc.com", QValidator::Intermediate},
        {"", QValidator::Intermediate},
        {"my host", QValidator::Invalid},
        {"ftp://x", QValidator::Invalid},
        {"h_st", QValidator::Invalid},
    };
    HostValidator validator;
    for (const Case& c : cases) {
        // validate takes both arguments by non-const reference, so it needs variables of its own
        // for each case.
        QString text = QString::fromLatin1(c.text);
        int position = 0;
        EXPECT_EQ(validator.validate(text, position), c.expected) << c.text;
    }
}

// The colour follows each keystroke: "host." is yellow and "host.com" is plain. An empty entry is
// red, although the validator calls empty text only Intermediate, so emptiness has to be handled
// apart from the validator's answer.
TEST_F(RenderVRPage, EntriesColourThemselvesByValidity)
{
    VRenderVRWidget page(context);
    page.show();
    page.ftpGroup()->setChecked(true);
    LineEdit* host = page.ftpHostEdit();
    host->setFocus();
    QTest::keyClicks(host, QStringLiteral("host."));
    EXPECT_EQ(host->styleSheet(), kYellow);
    QTest::keyClicks(host, QStringLiteral("com"));
    EXPECT_EQ(host->styleSheet(), kPlain);
    // A space is refused by the validator.
    QTest::keyClicks(host, QStringLiteral(" "));
    EXPECT_EQ(host->text(), QStringLiteral("host.com"));
    host->selectAll();
    QTest::keyClick(host, Qt::Key_Backspace);
    EXPECT_EQ(host->styleSheet(), kRed);

    // An empty user name is red until anonymous login switches it off.
    EXPECT_EQ(page.ftpUsernameEdit()->validityStyle(), kRed);
    // Filled in first, so that the checks below show anonymous login clearing both entries and not
    // just disabling them.
    typeInto(page.ftpUsernameEdit(), QStringLiteral("user"));
    typeInto(page.ftpPasswordEdit(), QStringLiteral("pw"));
    page.anonymousLoginBox()->click();
    EXPECT_FALSE(page.ftpUsernameEdit()->isEnabled());
    EXPECT_FALSE(page.ftpPasswordEdit()->isEnabled());
    EXPECT_TRUE(page.ftpUsernameEdit()->text().isEmpty());
    EXPECT_TRUE(page.ftpPasswordEdit()->text().isEmpty());
    // The entry is empty again but disabled, and a disabled entry must not be marked as wrong.
    EXPECT_EQ(page.ftpUsernameEdit()->styleSheet(), kPlain);
}

// The entries count as a whole. A missing password alone keeps the valid host out of the
// configuration, and the test button then warns without calling the turntable feature.
TEST_F(RenderVRPage, OnlyValidEntriesReachTheConfigurationAndTheTest)
{
    VRenderVRWidget page(context);
    fillFtp(page, QStringLiteral("ftp.example.com"), QStringLiteral("user"), QString());
    EXPECT_FALSE(page.ftpSettingsValid());
    EXPECT_TRUE(configuration.ftpHost.isEmpty());
    page.testFtpButton()->click();
    EXPECT_EQ(
        prompts.log.value(prompts.log.size() - 1),
        QStringLiteral(
            "warning: Invalid settings: Fill out a correct host, username and password and try again."));
    EXPECT_TRUE(turntable.tested.isEmpty());

    // The port is set while the entries are still invalid. It must be carried along once the
    // password completes them, as the port of 2121 in the recorded test shows.
    page.ftpPortBox()->setValue(2121);
    typeInto(page.ftpPasswordEdit(), QStringLiteral("s3cret"));
    // Stops here on failure, because the checks below rely on the configuration having been
    // written.
    ASSERT_TRUE(page.ftpSettingsValid());
    EXPECT_EQ(configuration.ftpHost, QStringLiteral("ftp.example.com"));
    EXPECT_EQ(configuration.ftpPassword, QStringLiteral("s3cret"));
    page.testFtpButton()->click();
    ASSERT_EQ(turntable.tested.size(), 1);
    // Embedding is not checked, so the record has no host of its own and the target comes from the
    // configuration.
    EXPECT_FALSE(turntable.testedFromScene.at(0));
    EXPECT_EQ(turntable.tested.at(0).host, QStringLiteral("ftp.example.com"));
    EXPECT_EQ(turntable.tested.at(0).port, 2121);
    EXPECT_EQ(turntable.tested.at(0).remoteRoot, QStringLiteral("/www"));
    EXPECT_EQ(turntable.tested.at(0).username, QStringLiteral("user"));
    EXPECT_EQ(turntable.tested.at(0).password, QStringLiteral("s3cret"));

    // A trailing dot is no host yet.
    typeInto(page.ftpHostEdit(), QStringLiteral("ftp.example."));
    EXPECT_FALSE(page.ftpSettingsValid());
}

// Checking the box warns the user and copies the entries into the record; unchecking it takes them
// out again without a question.
TEST_F(RenderVRPage, TheSceneCarriesTheFtpTargetOnlyWhileEmbeddingIsChecked)
{
    VRenderVRWidget page(context);
    fillFtp(page, QStringLiteral("ftp.example.com"), QStringLiteral("user"), QStringLiteral("pw"));
    EXPECT_TRUE(page.settings().ftpHost.isEmpty());
    // The checks count from here, so messages logged earlier do not matter.
    const qsizetype before = prompts.log.size();
    page.embedSettingsBox()->click();
    ASSERT_EQ(prompts.log.size(), before + 1);
    EXPECT_TRUE(
        prompts.log.last().startsWith(QStringLiteral("warning: Embedding settings: Embedding FTP settings")));
    EXPECT_EQ(page.settings().ftpHost, QStringLiteral("ftp.example.com"));
    EXPECT_EQ(page.settings().ftpPassword, QStringLiteral("pw"));
    EXPECT_EQ(page.settings().ftpRemoteRoot, QStringLiteral("/www"));

    // Moved off its default so that the return to 21 can be seen.
    page.settings().ftpPort = 2121;
    page.embedSettingsBox()->click();
    EXPECT_EQ(prompts.log.size(), before + 1);
    EXPECT_TRUE(page.settings().ftpHost.isEmpty());
    EXPECT_TRUE(page.settings().ftpPassword.isEmpty());
    // The cleared record gets the default root and port, not an empty string and zero.
    EXPECT_EQ(page.settings().ftpRemoteRoot, QStringLiteral("/"));
    EXPECT_EQ(page.settings().ftpPort, 21);
    // The warning comes on every check, not just the first, so the log grows by one more.
    page.embedSettingsBox()->click();
    EXPECT_EQ(prompts.log.size(), before + 2);
}

// Switching the group off must reset both the configuration and the entries; otherwise the entries
// would still show a target that is no longer configured.
TEST_F(RenderVRPage, SwitchingTheGroupOffResetsTheConfiguredTarget)
{
    VRenderVRWidget page(context);
    fillFtp(page, QStringLiteral("ftp.example.com"), QStringLiteral("user"), QStringLiteral("pw"));
    // The port and the tag box are given values other than their defaults, so that the reset is
    // visible in each.
    page.ftpPortBox()->setValue(2121);
    page.genTagBox()->setChecked(false);
    ASSERT_EQ(configuration.ftpPort, 2121);
    EXPECT_FALSE(configuration.ftpGenTag);
    page.ftpGroup()->setChecked(false);
    EXPECT_EQ(configuration.ftpPort, 21);
    EXPECT_EQ(configuration.ftpRemoteRoot, QStringLiteral("/"));
    EXPECT_TRUE(configuration.ftpHost.isEmpty());
    EXPECT_TRUE(configuration.ftpGenTag);
    EXPECT_EQ(page.ftpPortBox()->value(), 21);
    EXPECT_EQ(page.ftpRemoteRootEdit()->text(), QStringLiteral("/"));
    EXPECT_TRUE(page.ftpHostEdit()->text().isEmpty());
    EXPECT_TRUE(page.genTagBox()->isChecked());
}

// A host in the scene's record wins over the configured one, and either of them checks the group.
// Anonymous login is derived from an empty user name of the target in effect, which is why the
// second case is anonymous although the scene's record names a user.
TEST_F(RenderVRPage, TheGroupShowsTheTargetInEffect)
{
    struct Case {
        const char* name;
        const char* configuredHost;
        const char* configuredUser;
        const char* sceneHost;
        bool checked, anonymous, embedded;
        const char* shownHost;
    } cases[] = {
        {"nothing configured", "", "", "", false, false, false, ""},
        {"configured, anonymous", "ftp.conf.org", "", "", true, true, false, "ftp.conf.org"},
        {"configured with a user", "ftp.conf.org", "bob", "", true, false, false, "ftp.conf.org"},
        {"the scene's own", "ftp.conf.org", "bob", "ftp.scene.org", true, false, true, "ftp.scene.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        configuration.ftpHost = QString::fromLatin1(c.configuredHost);
        configuration.ftpUsername = QString::fromLatin1(c.configuredUser);
        configuration.ftpPassword = QStringLiteral("pw");
        configuration.ftpRemoteRoot = QStringLiteral("/conf");
        VVRSettings& vr = render->turntableSettings();
        // Comes before the scene's values below, which it would otherwise overwrite.
        vr.setDefaults();
        vr.ftpHost = QString::fromLatin1(c.sceneHost);
        // The scene's user, password and root are set in every case, so only the scene host
        // decides whether they are used. With no scene host the root shown must stay "/conf".
        vr.ftpUsername = QStringLiteral("alice");
        vr.ftpPassword = QStringLiteral("scene-pw");
        vr.ftpRemoteRoot = QStringLiteral("/scene");
        // The record is the scene's: no text an earlier case's page stored in the API replaces it.
        api->sceneText.reset();
        const qsizetype before = prompts.log.size();
        // Built only after the configuration and the record are complete, because the checks that
        // follow look at what construction alone has put into the entries.
        VRenderVRWidget page(context);
        EXPECT_EQ(page.ftpGroup()->isChecked(), c.checked);
        EXPECT_EQ(page.anonymousLoginBox()->isChecked(), c.anonymous);
        EXPECT_EQ(page.embedSettingsBox()->isChecked(), c.embedded);
        EXPECT_EQ(page.ftpHostEdit()->text(), QString::fromLatin1(c.shownHost));
        EXPECT_EQ(page.ftpRemoteRootEdit()->text(),
                  c.embedded ? QStringLiteral("/scene") : QStringLiteral("/conf"));
        // Showing an embedded target asks nothing.
        EXPECT_EQ(prompts.log.size(), before);
        if (c.embedded) {
            EXPECT_EQ(page.ftpUsernameEdit()->text(), QStringLiteral("alice"));
            // The scene keeps its copy through the page's first store.
            EXPECT_EQ(vr.ftpHost, QStringLiteral("ftp.scene.org"));
        }
    }
}
