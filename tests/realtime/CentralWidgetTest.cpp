// Unit tests of the central widget's handlers; the user's drags onto the view are tested in
// tests/acceptance (FileDropTest.cpp, and the road's library drags in RoadTest.cpp).
// The central widget on a real GL context: frames drawn and read back, screenshot sizes and
// quality, the view's placement, the resolution undo step and the arrow-key shortcuts.
#include "CameraTestSupport.h"
#include "OutsideResize.h"
#include "RealtimeTestSupport.h"
#include "VDoneControl.h"
#include "VCentralWidget.h"
#include "VDragFormats.h"
#include "VRealtimeImage.h"
#include "VRealtimeScene.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QIODevice>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QOpenGLWidget>
#include <QPalette>
#include <QScreen>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

// Runs the event loop until the condition holds (a minute at most: generous for a loaded machine).
bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 60000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

class CentralWidgetTest : public RealtimeTest
{
  protected:
    // A shown central widget of the size whose view has run its GL set-up.
    std::unique_ptr<VCentralWidget> shownWidget(int width, int height)
    {
        auto central = std::make_unique<VCentralWidget>(context);
        central->setImageSize(width, height, true);
        central->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(central.get()));
        VRealtimeImage* image = central->realtimeScene()->image();
        EXPECT_TRUE(waitFor([image] { return image->isGlReady(); }));
        return central;
    }

    static QImage grab(VCentralWidget& central, const QSize& size, const char* format = "PNG")
    {
        QByteArray bytes;
        EXPECT_TRUE(central.grabImage(bytes, size, format));
        return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB888);
    }
};

} // namespace

TEST_F(CentralWidgetTest, AGrabbedFrameIsThePublishedFrameTopRowFirst)
{
    FrameApi* api = startApi();
    auto central = shownWidget(64, 32);
    VRealtimeImage* image = central->realtimeScene()->image();
    ASSERT_EQ(image->viewWidth(), 64);
    ASSERT_EQ(image->viewHeight(), 32);
    EXPECT_FALSE(render->gpuDisplayEnabled()); // no float pipeline: the 8-bit path

    api->publishGradient(64, 32);
    image->check_for_new_frame(20);
    ASSERT_EQ(image->currentByteFrame(), api->pixelsOf(api->lastPublished()));
    EXPECT_EQ(context->sceneCounter(), 1);

    const QImage shot = grab(*central, QSize(-1, -1));
    ASSERT_EQ(shot.size(), QSize(64, 32));
    const unsigned char* frame = api->pixelsOf(api->lastPublished());
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const unsigned char* expected = frame + ((31 - y) * 64 + x) * 3; // frame rows run bottom up
            const QRgb got = shot.pixel(x, y);
            if (qRed(got) != expected[0] || qGreen(got) != expected[1] || qBlue(got) != expected[2])
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);

    // Nothing new published: the poll keeps the frame and counts nothing.
    image->check_for_new_frame(40);
    EXPECT_EQ(context->sceneCounter(), 1);
}

TEST_F(CentralWidgetTest, ScreenshotsFitInsideTheAskedSizeAndKeepTheAspect)
{
    FrameApi* api = startApi();
    auto central = shownWidget(800, 450);
    api->publishGradient(800, 450);
    central->realtimeScene()->image()->check_for_new_frame(20);

    EXPECT_EQ(grab(*central, QSize(-1, -1)).size(), QSize(800, 450));
    EXPECT_EQ(grab(*central, QSize(200, 200)).size(), QSize(200, 112));
    EXPECT_EQ(grab(*central, QSize(400, -5)).size(), QSize(800, 450));
}

// A stereo frame's two views (rows bottom up, the right view after the left): the left eye a
// gradient, the right eye its mirror in another blue, so a half taken from the wrong view, or
// drawn at the wrong place, shows.
static std::vector<unsigned char> stereoFrame(int width, int height)
{
    std::vector<unsigned char> bytes(size_t(width) * size_t(height) * 3 * 2);
    for (int view = 0; view < 2; ++view)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &bytes[((size_t(view) * height + y) * width + x) * 3];
                const int along = x * 255 / (width - 1);
                p[0] = static_cast<unsigned char>(view == 0 ? along : 255 - along);
                p[1] = static_cast<unsigned char>(y * 255 / (height - 1));
                p[2] = view == 0 ? 40 : 200;
            }
    return bytes;
}

// With the stereoscopic mode on and the renderer in stereo, a screenshot holds both views of the
// published frame side by side at twice the width, the right eye on the left; with either off,
// the left eye alone; a frame rendered before stereo was on has no right view: that half is black.
TEST_F(CentralWidgetTest, AStereoScreenshotHoldsBothEyesSideBySideTheRightEyeOnTheLeft)
{
    constexpr int w = 64;
    constexpr int h = 32;
    FrameApi* api = startApi();
    auto central = shownWidget(w, h);
    VRealtimeImage* image = central->realtimeScene()->image();
    const std::vector<unsigned char> frame = stereoFrame(w, h);
    constexpr int black = -1;
    constexpr int none = -2;
    struct Case {
        const char* name;
        bool mode, stereo;
        int views;     // in the published frame
        int leftHalf;  // the view shown in columns 0 to w - 1 (0 left eye, 1 right eye)
        int rightHalf; // the view in columns w to 2w - 1; none: the shot is w wide
    };
    const Case cases[] = {
        {"mode and stereo on", true, true, 2, 1, 0},
        {"stereo on, mode off", false, true, 2, 0, none},
        {"mode on, stereo off", true, false, 2, 0, none},
        {"a frame of one view", true, true, 1, black, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.config.stereoModeEnable = c.mode;
        render->setStereo(c.stereo, 0.1f);
        ASSERT_EQ(render->stereo(), c.stereo);
        std::vector<unsigned char> published = frame;
        published.resize(size_t(w) * h * 3 * c.views);
        api->publishBytes(w, h, published, c.views);
        image->check_for_new_frame(20);
        // The pixel (x, y), top row first, of a view of the frame as published.
        const unsigned char* shown = api->pixelsOf(api->lastPublished());
        const auto expected = [&](int view, int x, int y) {
            if (view == black)
                return qRgb(0, 0, 0);
            const unsigned char* p = shown + ((size_t(view) * h + (h - 1 - y)) * w + x) * 3;
            return qRgb(p[0], p[1], p[2]);
        };
        const bool pair = c.rightHalf != none;

        const QImage shot = grab(*central, QSize(-1, -1));
        ASSERT_EQ(shot.size(), QSize(pair ? 2 * w : w, h));
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                wrong += shot.pixel(x, y) != expected(c.leftHalf, x, y);
                if (pair)
                    wrong += shot.pixel(w + x, y) != expected(c.rightHalf, x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(CentralWidgetTest, ScreenshotQualityIsTheConfiguredOneLessOneForPng)
{
    EXPECT_EQ(VRealtimeImage::screenshotQuality("PNG", 99), 98);
    EXPECT_EQ(VRealtimeImage::screenshotQuality("JPG", 99), 99);
    EXPECT_EQ(VRealtimeImage::screenshotQuality("PNG", 0), 0);

    FrameApi* api = startApi();
    auto central = shownWidget(64, 32);
    api->publishGradient(64, 32);
    central->realtimeScene()->image()->check_for_new_frame(20);
    services.config.screenshotCompression = 60;
    const QImage lossless = grab(*central, QSize(-1, -1), "PNG");

    QByteArray jpeg;
    ASSERT_TRUE(central->grabImage(jpeg, QSize(-1, -1), "JPG"));
    QByteArray expected;
    QBuffer buffer(&expected);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(lossless.save(&buffer, "JPG", 60));
    EXPECT_EQ(jpeg, expected);
}

TEST_F(CentralWidgetTest, AFrameOfAnotherSizeThanTheViewIsNeverDrawn)
{
    FrameApi* api = startApi();
    auto central = shownWidget(64, 32);
    VRealtimeImage* image = central->realtimeScene()->image();

    // Published before the renderer took the view's size.
    api->publishGradient(32, 16);
    image->check_for_new_frame(20);
    QImage shot = grab(*central, QSize(-1, -1));
    ASSERT_EQ(shot.size(), QSize(64, 32));
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(20, 10), qRgb(0, 0, 0));

    // A resize between the poll and the draw drops the frame.
    api->publishGradient(64, 32);
    image->check_for_new_frame(20);
    ASSERT_NE(image->currentByteFrame(), nullptr);
    central->setImageSize(48, 24, true);
    EXPECT_EQ(image->currentByteFrame(), nullptr);
    shot = grab(*central, QSize(-1, -1));
    ASSERT_EQ(shot.size(), QSize(48, 24));
    EXPECT_EQ(shot.pixel(47, 0), qRgb(0, 0, 0));
}

TEST_F(CentralWidgetTest, BeforeTheGlSetUpThePollAsksForNothing)
{
    FrameApi* api = startApi();
    VCentralWidget central(context);
    VRealtimeImage* image = central.realtimeScene()->image();
    api->publishGradient(64, 32);
    image->check_for_new_frame(20);
    EXPECT_EQ(api->frameRequests, 0);
    EXPECT_EQ(image->currentByteFrame(), nullptr);
    EXPECT_EQ(context->sceneCounter(), 0);
    QByteArray bytes;
    EXPECT_FALSE(central.grabImage(bytes, QSize(-1, -1), "PNG"));
}

TEST_F(CentralWidgetTest, KeepAspectCentresTheViewAndLockedResolutionKeepsItsSize)
{
    startApi();
    auto central = shownWidget(400, 300);
    QGraphicsView* view = central->graphicsView();

    context->setKeepAspect(true);
    context->setAspectRatio(0.5625);
    central->resize(1000, 800);
    ASSERT_TRUE(waitFor([&] { return central->size() == QSize(1000, 800); }));
    EXPECT_EQ(view->geometry(), QRect(0, 119, 1000, 562));
    EXPECT_EQ(render->realtimeWidth(), 1000);
    EXPECT_EQ(render->realtimeHeight(), 562);

    central->resize(1000, 400); // wider than the ratio: the width follows the height
    ASSERT_TRUE(waitFor([&] { return central->size() == QSize(1000, 400); }));
    EXPECT_EQ(view->geometry(), QRect(144, 0, 711, 400));

    context->setKeepAspect(false);
    render->setRealtimeResolution(640, 480);
    context->setResolutionLocked(true);
    central->resize(800, 600);
    ASSERT_TRUE(waitFor([&] { return central->size() == QSize(800, 600); }));
    EXPECT_EQ(view->geometry(), QRect(80, 60, 640, 480));
    EXPECT_EQ(central->minimumSize(), QSize(640, 480));

    context->setResolutionLocked(false);
    central->lockResolution(true);
    EXPECT_EQ(central->minimumSize(), QSize(640, 480));
    central->lockResolution(false);
    EXPECT_EQ(central->minimumSize(), QSize(0, 0));
}

TEST_F(CentralWidgetTest, SetImageSizeMovesTheViewWhenItFitsAndResizesTheWidgetWhenForced)
{
    startApi();
    auto central = shownWidget(800, 600);
    QGraphicsView* view = central->graphicsView();

    central->setImageSize(400, 300, false);
    EXPECT_EQ(central->size(), QSize(800, 600));
    EXPECT_EQ(view->geometry(), QRect(200, 150, 400, 300));
    EXPECT_EQ(render->realtimeWidth(), 400);

    central->setImageSize(400, 300, true);
    ASSERT_TRUE(waitFor([&] { return central->size() == QSize(400, 300); }));
    EXPECT_EQ(view->geometry(), QRect(0, 0, 400, 300));

    central->setImageSize(500, 400, false); // does not fit: the widget grows
    ASSERT_TRUE(waitFor([&] { return central->size() == QSize(500, 400); }));
}

// Resizes of the window by the window system (the user dragging its frame) are undo steps,
// several in a row one step with the resolution from before the first; resizes the program
// makes (layouts of docks and panels, a resolution it sets) are not.
TEST_F(CentralWidgetTest, OnlyTheWindowSystemsResizesAreUndoStepsAndInARowTheyAreOne)
{
    startApi();
    render->setRealtimeResolution(320, 240);
    VCentralWidget central(context);
    central.resize(400, 300);
    central.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&central));
    central.resize(450, 300);
    ASSERT_TRUE(waitFor([&] { return central.size() == QSize(450, 300); }));
    EXPECT_EQ(undo->count(), 0) << "the program's own resize is no step of the user's";
    EXPECT_EQ(render->realtimeWidth(), 450);

    // As a window manager applies the user's drag of the frame: from another client.
    const auto dragFrame = [&](int width, int height) {
        return resizeFromOutside(central.winId(), width, height) &&
               waitFor([&] { return central.size() == QSize(width, height); });
    };
    ASSERT_TRUE(dragFrame(500, 300));
    ASSERT_TRUE(dragFrame(600, 350));

    ASSERT_EQ(undo->count(), 1);
    EXPECT_EQ(undo->element(0)->type, int(UndoResolution));
    EXPECT_EQ(undo->element(0)->valueA, 450);
    EXPECT_EQ(undo->element(0)->valueB, 300);
    EXPECT_EQ(render->realtimeWidth(), 600);
}

// Inside a window, the view shrinks and grows as a panel beside it comes and goes: no step.
TEST_F(CentralWidgetTest, LayoutResizesInsideTheWindowAreNoUndoSteps)
{
    startApi();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* central = new VCentralWidget(context);
    auto* panel = new QLabel(QStringLiteral("a dock's worth of panel"));
    panel->setMinimumWidth(200);
    layout->addWidget(central, 1);
    layout->addWidget(panel);
    panel->hide();
    window.resize(700, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int wide = central->width();
    panel->show();
    ASSERT_TRUE(waitFor([&] { return central->width() < wide; }));
    panel->hide();
    ASSERT_TRUE(waitFor([&] { return central->width() == wide; }));
    EXPECT_EQ(undo->count(), 0);
}

TEST_F(CentralWidgetTest, ArrowShortcutsStepBrightnessAndGammaButLeaveTreesAndEditsTheirKeys)
{
    FrameApi* api = startApi();
    auto central = shownWidget(200, 100);

    // Another window of the application: a tree, an edit and a button.
    QWidget other;
    auto* layout = new QVBoxLayout(&other);
    auto* tree = new QTreeWidget;
    for (const char* name : {"a", "b", "c"})
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromLatin1(name)}));
    tree->setCurrentItem(tree->topLevelItem(0));
    auto* edit = new QLineEdit(QStringLiteral("text"));
    auto* button = new QPushButton(QStringLiteral("button"));
    layout->addWidget(tree);
    layout->addWidget(edit);
    layout->addWidget(button);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(1));
    QTest::keyClick(tree, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(2));
    edit->setFocus();
    edit->setCursorPosition(4);
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(edit->cursorPosition(), 3);
    EXPECT_FLOAT_EQ(api->settings.environment_brightness, 1.0f);
    EXPECT_FLOAT_EQ(api->settings.brightness, 1.0f);
    EXPECT_FLOAT_EQ(api->settings.gamma, 2.2f);

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        float environment, brightness, gamma; // factors
    };
    const Case cases[] = {
        {Qt::Key_Up, Qt::NoModifier, 1.2f, 1, 1},       {Qt::Key_Down, Qt::NoModifier, 0.8f, 1, 1},
        {Qt::Key_Right, Qt::NoModifier, 1.1f, 1, 1},    {Qt::Key_Left, Qt::NoModifier, 0.9f, 1, 1},
        {Qt::Key_Up, Qt::AltModifier, 1, 2.0f, 1},      {Qt::Key_Down, Qt::AltModifier, 1, 0.5f, 1},
        {Qt::Key_Right, Qt::AltModifier, 1, 1.1f, 1},   {Qt::Key_Left, Qt::AltModifier, 1, 0.9f, 1},
        {Qt::Key_Up, Qt::ShiftModifier, 1, 1, 1.2f},    {Qt::Key_Down, Qt::ShiftModifier, 1, 1, 0.8f},
        {Qt::Key_Right, Qt::ShiftModifier, 1, 1, 1.1f}, {Qt::Key_Left, Qt::ShiftModifier, 1, 1, 0.9f},
    };
    button->setFocus();
    for (const Case& c : cases) {
        const tvkRT_settings before = api->settings;
        QTest::keyClick(button, c.key, c.modifiers);
        EXPECT_FLOAT_EQ(api->settings.environment_brightness, before.environment_brightness * c.environment)
            << c.key << " " << c.modifiers;
        EXPECT_FLOAT_EQ(api->settings.brightness, before.brightness * c.brightness)
            << c.key << " " << c.modifiers;
        EXPECT_FLOAT_EQ(api->settings.gamma, before.gamma * c.gamma) << c.key << " " << c.modifiers;
    }
}

TEST_F(CentralWidgetTest, DragsOutsideTheViewAreIgnoredAndOthersGoOnWithTheView)
{
    startApi();
    auto central = shownWidget(800, 600);
    central->setImageSize(400, 300, false); // the view at (200, 150)
    std::vector<QWidget*> entered;
    QObject::connect(central.get(), &VCentralWidget::dragEnter,
                     [&](QDragEnterEvent*, QWidget* view) { entered.push_back(view); });
    QMimeData data;
    data.setText(QStringLiteral("file"));

    QDragEnterEvent outside(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    outside.setAccepted(true);
    QApplication::sendEvent(central.get(), &outside);
    EXPECT_FALSE(outside.isAccepted());
    EXPECT_TRUE(entered.empty());

    QDragEnterEvent inside(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(central.get(), &inside);
    EXPECT_EQ(entered, std::vector<QWidget*>{central->graphicsView()});
}

TEST_F(CentralWidgetTest, LibraryDragsOnTheViewGoToTheFrameAndOthersOnToTheWindow)
{
    startApi();
    auto central = shownWidget(400, 300);
    QWidget* viewport = central->graphicsView()->viewport();
    std::vector<QWidget*> entered;
    QObject::connect(central.get(), &VCentralWidget::dragEnter,
                     [&](QDragEnterEvent*, QWidget* view) { entered.push_back(view); });
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_4_8);
    stream << QStringLiteral("studio.hdr");
    QMimeData environment;
    environment.setData(VDragFormats::HdriData, bytes);

    QDragEnterEvent taken(QPoint(100, 100), Qt::CopyAction, &environment, Qt::LeftButton, Qt::NoModifier);
    taken.setAccepted(false);
    QApplication::sendEvent(viewport, &taken);
    EXPECT_TRUE(taken.isAccepted());
    EXPECT_EQ(context->dropHint(), 1);
    EXPECT_TRUE(entered.empty());

    QMimeData file;
    file.setText(QStringLiteral("file"));
    QDragEnterEvent passed(QPoint(100, 100), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &passed);
    EXPECT_EQ(context->dropHint(), 0);
    EXPECT_EQ(entered, std::vector<QWidget*>{central->graphicsView()});
}

TEST_F(CentralWidgetTest, BackgroundShadeLevelsDarkenOrLightenTheWindowColour)
{
    const QColor base = QPalette().color(QPalette::Window);
    const struct {
        int level, factor;
    } cases[] = {{1, 200}, {2, 500}, {3, 1000}, {-1, 80}, {-2, 60}, {-3, 25}, {0, 100}, {7, 100}};
    for (const auto& c : cases) {
        QWidget widget;
        set_background_shade(&widget, c.level);
        EXPECT_TRUE(widget.autoFillBackground());
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_EQ(widget.palette().color(group, QPalette::Window), base.darker(c.factor)) << c.level;
    }
}

TEST_F(CentralWidgetTest, StereoThatTheViewCannotShowIsReportedAndSwitchedOff)
{
    services.config.stereoModeEnable = true;
    VCentralWidget central(context);
    ASSERT_EQ(services.messages.size(), 1u);
    EXPECT_EQ(services.messages[0].title, QStringLiteral("Vistrel"));
    // No graphics card setting could give this view stereo buffers: the box says what it shows.
    EXPECT_EQ(services.messages[0].text,
              QStringLiteral("Cannot enable stereoscopic rendering in the realtime "
                             "view.\nThis build shows the view in one eye (the left)."));
    EXPECT_FALSE(services.config.stereoModeEnable);

    VCentralWidget again(context);
    EXPECT_EQ(services.messages.size(), 1u);
}

TEST_F(CentralWidgetTest, TheWindowShowsThePolledFrame)
{
    FrameApi* api = startApi();
    auto central = shownWidget(120, 60);
    api->publishGradient(120, 60);
    central->realtimeScene()->image()->check_for_new_frame(20);
    const unsigned char* frame = api->pixelsOf(api->lastPublished());

    // What the display shows of the window once the repaint the poll asked for went through.
    QScreen* screen = central->screen();
    auto shows = [&](int x, int y) {
        const QImage shot = screen->grabWindow(central->winId()).toImage();
        const unsigned char* expected = frame + ((59 - y) * 120 + x) * 3;
        const QRgb got = shot.pixel(x, y);
        return qRed(got) == expected[0] && qGreen(got) == expected[1] && qBlue(got) == expected[2];
    };
    EXPECT_TRUE(waitFor([&] { return shows(10, 5) && shows(100, 50) && shows(60, 30); }));
}

// A view larger than the largest realtime image draws the image scaled to fill it: each view
// pixel shows the image pixel under it, the far corner too (drawn unscaled, the image would
// end at 2560 x 1536 and leave the rest black).
TEST_F(CentralWidgetTest, AViewLargerThanTheImageShowsItScaledToTheView)
{
    FrameApi* api = startApi();
    auto central = shownWidget(3000, 1800);
    // Larger than the test's screen: the view's own buffer is read, kept between paints.
    central->glViewport()->setUpdateBehavior(QOpenGLWidget::PartialUpdate);
    VRealtimeImage* image = central->realtimeScene()->image();
    ASSERT_EQ(QSize(image->viewWidth(), image->viewHeight()), QSize(2560, 1536));
    api->publishGradient(2560, 1536);
    image->check_for_new_frame(20);
    const unsigned char* frame = api->pixelsOf(api->lastPublished());

    // The gradient's red rises 255 over 2559 pixels along x, its green over 1535 along y.
    const auto shows = [&](const QImage& shot, QPoint view) {
        const QPoint pixel = image->imagePixel(view);
        const unsigned char* expected = frame + ((1535 - pixel.y()) * 2560 + pixel.x()) * 3;
        const QRgb got = shot.pixel(view);
        return std::abs(qRed(got) - expected[0]) <= 1 && std::abs(qGreen(got) - expected[1]) <= 1 &&
               qBlue(got) == expected[2];
    };
    const QPoint places[] = {{5, 5}, {1500, 900}, {2990, 1790}, {2990, 10}, {10, 1790}};
    EXPECT_TRUE(waitFor([&] {
        central->graphicsView()->viewport()->repaint();
        const QImage shot = central->glViewport()->grabFramebuffer();
        return std::all_of(std::begin(places), std::end(places), [&](QPoint p) { return shows(shot, p); });
    }));
    const QImage shot = central->glViewport()->grabFramebuffer();
    const QRgb corner = shot.pixel(2990, 1790);
    EXPECT_GT(qRed(corner), 240) << "the image's right end reaches the view's";
    EXPECT_LT(qGreen(corner), 15) << "and its bottom row the view's";
}

TEST_F(CentralWidgetTest, TheDonePanelSitsCentredTwoPixelsAboveTheBottomEdge)
{
    startApi();
    auto central = shownWidget(801, 600);
    VRealtimeScene* scene = central->realtimeScene();
    EXPECT_EQ(realtime->doneControl(), scene->doneControl());
    EXPECT_FALSE(scene->doneProxy()->isVisible());

    realtime->setClickMode(ClickModeLookAt);
    QGraphicsProxyWidget* proxy = scene->doneProxy();
    ASSERT_TRUE(proxy->isVisible());
    const QRectF box = proxy->boundingRect();
    EXPECT_EQ(proxy->pos().x(), std::floor((801 - box.width()) / 2.0 + 0.5));
    EXPECT_EQ(proxy->pos().y(), 600 - box.height() - 2);

    // A new view size places it again.
    central->setImageSize(500, 400, true);
    EXPECT_EQ(proxy->pos().y(), 400 - box.height() - 2);
    realtime->clearClickMode();
    EXPECT_FALSE(proxy->isVisible());
}

TEST_F(CentralWidgetTest, MouseAndWheelOnTheViewReachTheCamera)
{
    startApi();
    auto central = shownWidget(400, 300);
    camera->setCameraRecord(orbitRecord(0, 0, 5, {0, 1, 0}));
    QWidget* viewport = central->graphicsView()->viewport();
    const tvkVector start = vectorOf(camera->position());

    // A left drag tumbles about the look-at point: the distance stays, the position moves.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(viewport, QPoint(140, 90));
    QTest::mouseMove(viewport, QPoint(180, 80));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(180, 80));
    EXPECT_FALSE(context->cameraMoving());
    const tvkVector tumbled = vectorOf(camera->position());
    EXPECT_GT((tumbled - start).length(), 0.1);
    EXPECT_NEAR((tumbled - tvkVector(0, 1, 0)).length(), 5.0, 1e-3);

    // One notch forward: the distance grows by the factor 1.12.
    QWheelEvent notch(QPointF(200, 150), viewport->mapToGlobal(QPointF(200, 150)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &notch);
    EXPECT_NEAR(camera->distance(), 5.0 * 1.12, 1e-3);
}
