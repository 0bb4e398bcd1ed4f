// Unit tests of the main window's event handler: the deferred file actions posted to it (a scene
// to open, a file the system asks it to open, an environment) run from the event loop, and its
// event 1001 applies the realtime size again. These events come from the program, not from the
// user; the backplate and environment keys are tested with real input in tests/acceptance
// (BackplateEnvironmentKeysTest.cpp).
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VFileEvents.h"
#include "VRenderContext.h"
#include "tvkRT_api.h"

#include <QCoreApplication>
#include <QFileOpenEvent>

namespace
{

tvkRT_api* eventsApi()
{
    return VContext::instance()->realtimeApi();
}

QSize realtimeSize()
{
    int width = 0;
    int height = 0;
    if (tvkRT_api* api = VContext::instance()->realtimeApi())
        api->get_resolution(&width, &height);
    return {width, height};
}

} // namespace

class MainWindowEventsTest : public MainWindowTest
{
  protected:
    void startOnBox()
    {
        start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("scene.bip"))));
        eventsApi()->set_resolution(800, 600);
        eventsApi()->wait_for_commands();
        ASSERT_EQ(realtimeSize(), QSize(800, 600));
        context->setKeepAspect(false);
    }

    // A 2 x 1 Radiance picture.
    QString radiance(const QString& name) const
    {
        return writeFile(name, QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n") +
                                   QByteArray("\x80\x80\x80\x81\x80\x80\x80\x81", 8));
    }
};

TEST_F(MainWindowEventsTest, PostedFileEventsRunFromTheEventLoop)
{
    startOnBox();
    const QString cube = copyFixture(QStringLiteral("cube.bip"), QStringLiteral("cube.bip"));
    QCoreApplication::postEvent(window.get(), new VOpenBIPFileEvent(cube));
    EXPECT_NE(context->fileName(), cube); // not before the loop runs
    QCoreApplication::sendPostedEvents(window.get());
    EXPECT_EQ(context->fileName(), cube);

    const QString box = copyFixture(QStringLiteral("box.bip"), QStringLiteral("again.bip"));
    QFileOpenEvent open(box);
    EXPECT_TRUE(QCoreApplication::sendEvent(window.get(), &open));
    EXPECT_EQ(context->fileName(), box);

    const QString sky = radiance(QStringLiteral("posted.hdr"));
    QCoreApplication::postEvent(window.get(), new VEnvironmentFileEvent(sky));
    QCoreApplication::sendPostedEvents(window.get());
    eventsApi()->wait_for_commands();
    EXPECT_TRUE(context->renderContext()->environmentImage().endsWith(QStringLiteral("posted.hdr")));

    // 1001 applies the realtime size again, unfitted.
    eventsApi()->set_resolution(640, 360);
    eventsApi()->wait_for_commands();
    QEvent reapply(QEvent::Type(1001));
    EXPECT_TRUE(QCoreApplication::sendEvent(window.get(), &reapply));
    EXPECT_EQ(window->centralView()->size(), QSize(640, 360));
}
