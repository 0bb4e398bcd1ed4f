// Deferred file actions posted to the main window, and the environment and backplate choosers
// with the realtime size following a backplate.
#include "MainWindowTestSupport.h"

#include "VCentralWidget.h"
#include "VFileEvents.h"
#include "VCheckBox.h"
#include "VRenderContext.h"
#include "VSettingsPage.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QImage>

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
    void startOnBox(bool adjustToBackplate = true)
    {
        const QString scene = copyFixture(QStringLiteral("box.bip"), QStringLiteral("scene.bip"));
        start(optionsFor(scene), [adjustToBackplate](VConfigurationContext& configuration) {
            configuration.adjustAspectRatioToBackplate = adjustToBackplate;
        });
        // The API's size, which the backplate's aspect is applied to (the view's own size
        // follows the window system).
        eventsApi()->set_resolution(800, 600);
        eventsApi()->wait_for_commands();
        ASSERT_EQ(realtimeSize(), QSize(800, 600));
        context->setKeepAspect(false);
        viewSize = window->centralView()->size();
    }

    QString picture(const QString& name, QSize size) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString path = scratch.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // A 2 x 1 Radiance picture.
    QString radiance(const QString& name) const
    {
        return writeFile(name, QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n") +
                                   QByteArray("\x80\x80\x80\x81\x80\x80\x80\x81", 8));
    }

    QSize viewSize;
};

TEST_F(MainWindowEventsTest, ABackplateSetsTheRealtimeSizeToItsAspect)
{
    startOnBox();
    const QString plate = picture(QStringLiteral("plates/wide.png"), {2000, 1000});
    prompts.files.push_back({plate});
    window->loadBackplate();
    EXPECT_EQ(prompts.log.last(),
              QStringLiteral("open file: Open Backplate: *.jpg;*.jpeg;*.tif;*.tiff;*.dds;*.bmp;"
                             "*.png;*.gif;*.dds;*.hdr;*.hdz;*.exr;*.tga;*.ppm;"));
    EXPECT_EQ(configuration()->lastBackplateFolder, QFileInfo(plate).absolutePath());
    EXPECT_EQ(window->centralView()->size(), QSize(800, 400));
    EXPECT_TRUE(context->keepAspect());
    EXPECT_FALSE(context->resolutionLocked());
    // The Settings page shows and stores the kept aspect.
    EXPECT_TRUE(child<VSettingsPage>()->lockAspectBox()->isChecked());
    EXPECT_TRUE(configuration()->defaultKeepAspectRatio);
    tvkRT_settings settings{};
    ASSERT_TRUE(eventsApi()->get_settings(&settings, tvkRT_settings_mask(RTSET_KEEP_ASPECT), RTX_NONE));
    EXPECT_EQ(settings.keep_aspect, 1);
    EXPECT_DOUBLE_EQ(context->aspectRatio(), 0.5);
}

TEST_F(MainWindowEventsTest, WithoutAdjustingABackplateLeavesTheSizeAlone)
{
    startOnBox(false);
    prompts.files.push_back({picture(QStringLiteral("wide.png"), {2000, 1000})});
    window->loadBackplate();
    EXPECT_EQ(window->centralView()->size(), viewSize);
    EXPECT_FALSE(context->keepAspect());
}

TEST_F(MainWindowEventsTest, AnUnreadableBackplateLeavesTheSizeAlone)
{
    startOnBox();
    window->updateBackplate(writeFile(QStringLiteral("broken.png"), "not a picture"));
    EXPECT_EQ(window->centralView()->size(), viewSize);
    EXPECT_FALSE(context->keepAspect());
}

TEST_F(MainWindowEventsTest, CancellingTheEnvironmentChooserChangesNothing)
{
    startOnBox();
    configuration()->lastEnvironmentFolder = QStringLiteral("/kept");
    const QString before = context->renderContext()->environmentImage();
    window->loadEnvironment();
    EXPECT_EQ(prompts.log.last(), QStringLiteral("open file: Open Environment: *.hdr;*.hdz;*.exr;*.dds"));
    EXPECT_EQ(configuration()->lastEnvironmentFolder, QStringLiteral("/kept"));
    EXPECT_EQ(context->renderContext()->environmentImage(), before);

    const QString sky = radiance(QStringLiteral("sky.hdr"));
    prompts.files.push_back({sky});
    window->loadEnvironment();
    eventsApi()->wait_for_commands();
    EXPECT_EQ(configuration()->lastEnvironmentFolder, scratch.path());
    EXPECT_TRUE(context->renderContext()->environmentImage().endsWith(QStringLiteral("sky.hdr")))
        << context->renderContext()->environmentImage().toStdString();
}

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
