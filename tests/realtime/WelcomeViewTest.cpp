// The welcome panel over the realtime view: made at start when the configuration asks for it,
// centred 50 pixels below the top, compact and then closed as the view gets smaller than it
// (the first time spared), full again when the view is wider than it was, and showing the
// start page's local copy once the crawler has written one.
#include "RealtimeTestSupport.h"
#include "VCentralWidget.h"
#include "VConfigurationContext.h"
#include "VRealtimeImage.h"
#include "VRealtimeScene.h"
#include "VWebCrawler.h"
#include "VWelcomeWidget.h"

#include <QDir>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <GL/gl.h>

#include <cmath>
#include <memory>

namespace
{

class WelcomeViewTest : public RealtimeTest
{
  protected:
    void SetUp() override
    {
        RealtimeTest::SetUp();
        config.recentFiles = {"/scenes/car.bip", "/scenes/bike.bip", "/scenes/boat.bip"};
        context->setConfiguration(&config);
    }
    void TearDown() override
    {
        context->setConfiguration(nullptr);
        RealtimeTest::TearDown();
    }

    // Lets the panel's queued size change happen.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    VConfigurationContext config{5, QString()};
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

} // namespace

TEST_F(WelcomeViewTest, ThePanelIsMadeOnlyWhenTheConfigurationAsksForIt)
{
    for (const bool show : {true, false}) {
        config.showWelcomeWindow = show;
        VCentralWidget central(context);
        VRealtimeScene* scene = central.realtimeScene();
        EXPECT_EQ(scene->welcomeWidget() != nullptr, show);
        EXPECT_EQ(scene->welcomeProxy() != nullptr, show);
        // The settings of these tests record a copy made just now: no crawl starts.
        EXPECT_FALSE(scene->webCrawler()->isStarted());
        if (!show)
            continue;
        EXPECT_EQ(scene->welcomeProxy()->widget(), scene->welcomeWidget());
        EXPECT_EQ(scene->welcomeWidget()->recentButtons().size(), 3);
        QSignalSpy open(&central, &VCentralWidget::openClicked);
        QSignalSpy import(&central, &VCentralWidget::importClicked);
        QSignalSpy scene_file(&central, &VCentralWidget::openBIP);
        for (QPushButton* button : scene->welcomeWidget()->findChildren<QPushButton*>())
            button->click();
        scene->welcomeWidget()->recentButtons().first()->click();
        EXPECT_EQ(open.count(), 2);
        EXPECT_EQ(import.count(), 2);
        ASSERT_EQ(scene_file.count(), 1);
        EXPECT_EQ(scene_file.first().first().toString(), QDir::toNativeSeparators("/scenes/bike.bip"));
        central.closeWelcomeWidget();
        EXPECT_EQ(scene->welcomeWidget(), nullptr);
        EXPECT_EQ(scene->welcomeProxy(), nullptr);
    }
}

TEST_F(WelcomeViewTest, ThePanelTurnsCompactThenClosesAndComesBackWhenTheViewIsWider)
{
    config.showWelcomeWindow = true;
    VCentralWidget central(context);
    VRealtimeScene* scene = central.realtimeScene();
    VWelcomeWidget* panel = scene->welcomeWidget();
    ASSERT_TRUE(panel);
    const QSize full = panel->size();
    ASSERT_GT(full.width(), 400);

    scene->setSceneSize(1601, 1200);
    EXPECT_EQ(scene->welcomeProxy()->pos(), QPointF(std::floor((1601 - full.width()) / 2.0 + 0.5), 50));

    // Too narrow: the first time nothing happens, the second time the panel turns compact.
    scene->setSceneSize(full.width() - 1, 1200);
    EXPECT_FALSE(panel->isCompact());
    scene->setSceneSize(full.width() - 1, 1200);
    EXPECT_TRUE(panel->isCompact());
    EXPECT_EQ(panel->savedSize(), full);
    settle();
    const QSize compact = panel->size();
    EXPECT_LT(compact.width(), full.width());
    EXPECT_LT(compact.height(), full.height());

    // As wide as the full panel was: still compact (and centred); one pixel wider: full again.
    scene->setSceneSize(full.width(), 1200);
    EXPECT_TRUE(panel->isCompact());
    EXPECT_EQ(scene->welcomeProxy()->pos(),
              QPointF(std::floor((full.width() - compact.width()) / 2.0 + 0.5), 50));
    scene->setSceneSize(full.width() + 1, 1200);
    EXPECT_FALSE(panel->isCompact());
    settle();
    EXPECT_EQ(panel->size(), full);

    // Too low: compact (the spared time is used up), then closed.
    scene->setSceneSize(full.width(), full.height() - 1);
    EXPECT_TRUE(panel->isCompact());
    settle();
    ASSERT_LT(panel->height(), full.height() - 1);
    scene->setSceneSize(full.width(), full.height() - 1);
    EXPECT_EQ(scene->welcomeWidget(), panel);
    EXPECT_TRUE(panel->isCompact());
    scene->setSceneSize(full.width(), 20);
    EXPECT_EQ(scene->welcomeWidget(), nullptr);
    EXPECT_EQ(scene->welcomeProxy(), nullptr);
    scene->setSceneSize(1600, 1200);
}

TEST_F(WelcomeViewTest, AFinishedCrawlShowsTheLocalCopy)
{
    config.showWelcomeWindow = true;
    QDir(VWelcomeWidget::offlinePath(false)).removeRecursively();
    VCentralWidget central(context);
    VWelcomeWidget* panel = central.realtimeScene()->welcomeWidget();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->webView()->toPlainText().contains("Local news"));

    QDir().mkpath(VWelcomeWidget::offlinePath(false));
    QFile page(VWelcomeWidget::offlinePath(true));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><p>Local news</p></body></html>");
    page.close();
    emit central.realtimeScene()->webCrawler()->finished();
    EXPECT_TRUE(panel->webView()->toPlainText().contains("Local news"));
    QDir(VWelcomeWidget::offlinePath(false)).removeRecursively();
}

// The panels' text is drawn by Qt from glyphs it uploads with the pixel-store state it left;
// the frame's own uploads (one-byte rows) must not leak into it, or the letters come out sheared.
TEST_F(WelcomeViewTest, PaintingTheFrameLeavesThePixelStoreAsItWas)
{
    config.showWelcomeWindow = true;
    FrameApi* api = startApi();
    ASSERT_TRUE(api);
    VCentralWidget central(context);
    central.setImageSize(320, 200, true);
    central.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&central));
    VRealtimeImage* image = central.realtimeScene()->image();
    ASSERT_TRUE(QTest::qWaitFor([image] { return image->isGlReady(); }, 5000));
    ASSERT_GT(image->viewWidth(), 0);
    api->publishGradient(image->viewWidth(), image->viewHeight());
    image->check_for_new_frame(20);
    QOpenGLWidget* gl = central.glViewport();
    PaintCounter paints;
    gl->installEventFilter(&paints);
    for (const GLint alignment : {4, 8, 2}) {
        gl->makeCurrent();
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        gl->doneCurrent();
        const int before = paints.count;
        central.realtimeScene()->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > before; }, 5000));
        gl->makeCurrent();
        GLint after = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &after);
        gl->doneCurrent();
        EXPECT_EQ(after, alignment);
    }
}
