// The welcome panel in the running program: shown over the realtime view at start with the
// recent scenes and the start page's local copy from the data folder. A recent scene opened from
// it with a real click, and the panel closing then, is the road's step 6 (tests/acceptance).
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VRealtimeScene.h"
#include "VWelcomeWidget.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <QImage>
#include <QScreen>
#include <QTextBrowser>
#include <QToolButton>

#include <cstdlib>

namespace
{

// The share of pixels of two same-sized images that differ by at most 8 in every channel.
double sameShare(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    int same = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) <= 8 && std::abs(qGreen(p) - qGreen(q)) <= 8 &&
                std::abs(qBlue(p) - qBlue(q)) <= 8)
                ++same;
        }
    return double(same) / double(a.width() * a.height());
}

} // namespace

class WelcomePanelEndToEndTest : public MainWindowTest
{
  protected:
    // What the screen shows of the view where the panel's title bar and recent column are.
    QImage screenAt(const QRect& rectInView) const
    {
        QGraphicsView* view = window->centralView()->graphicsView();
        const QPoint origin = view->viewport()->mapToGlobal(rectInView.topLeft());
        return view->screen()
            ->grabWindow(0, origin.x(), origin.y(), rectInView.width(), rectInView.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(WelcomePanelEndToEndTest, ThePanelShowsOverTheViewWithTheLocalPageAndTheRecentScenes)
{
    const QString page = VWelcomeWidget::offlinePath(true);
    ASSERT_TRUE(QDir().mkpath(VWelcomeWidget::offlinePath(false)));
    QFile pageFile(page);
    ASSERT_TRUE(pageFile.open(QIODevice::WriteOnly));
    pageFile.write("<html><body>[[VERSION 3]]<h2>Local start page</h2></body></html>");
    pageFile.close();
    const QString box = copyFixture(QStringLiteral("box.bip"), QStringLiteral("box.bip"));
    const QString other = copyFixture(QStringLiteral("box.bip"), QStringLiteral("other box.bip"));

    start(optionsFor(QString()), [&](VConfigurationContext& config) {
        config.showWelcomeWindow = true;
        config.recentFiles = {QDir::toNativeSeparators(other), QDir::toNativeSeparators(box)};
    });
    ASSERT_TRUE(window);
    window->resize(1300, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    VRealtimeScene* scene = window->centralView()->realtimeScene();
    VWelcomeWidget* panel = scene->welcomeWidget();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->webView()->toPlainText().contains("Local start page"));
    ASSERT_EQ(panel->recentButtons().size(), 2);
    EXPECT_EQ(panel->recentButtons().value(QFileInfo(box).absoluteFilePath())->text(), "box.bip");

    // On the screen, where the panel sits in the view, the panel is what shows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return scene->welcomeProxy()->pos().y() == 50; }, kLoadTimeoutMs));
    const QRect area =
        scene->welcomeProxy()->sceneBoundingRect().toRect() & QRect(QPoint(0, 0), scene->sceneSize());
    ASSERT_GT(area.width(), 100);
    const QImage drawn =
        panel->grab(QRect(area.topLeft() - scene->welcomeProxy()->pos().toPoint(), area.size()))
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sameShare(screenAt(area), drawn) > 0.9; }, kLoadTimeoutMs))
        << sameShare(screenAt(area), drawn);

    QDir(VWelcomeWidget::offlinePath(false)).removeRecursively();
}
