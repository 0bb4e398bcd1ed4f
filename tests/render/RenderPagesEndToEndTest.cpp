// The pages over the record of a real scene, rendered through the real render API: what the
// still-image page writes is what the render writes. Grabs of the pages are kept in the build
// folder for a look.
#include "RenderPagesTestSupport.h"
#include "VRenderAnimationWidget.h"
#include "VRenderImageWidget.h"
#include "VRenderQualityTab.h"

#include "VDirEdit.h"
#include "VFileEdit.h"

#include "defs/tvk_options.h"
#include "render_api/tvkRT_local_api.h"
#include "scene/tvk_scene.h"
#include "tvkRT_init_parm.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <memory>

namespace
{

class RenderPagesEndToEnd : public RenderPagesTest
{
  protected:
    // The showroom job loaded into the real API (from the project root, where its environment
    // image is found), its render settings in the render context's record.
    void openShowroom()
    {
        const QString previous = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(VISTREL_SOURCE_DIR));
        engine = std::make_unique<tvkRT_local_api>();
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        parm.thread_count = 2;
        ASSERT_EQ(engine->init(&parm), 0);
        ASSERT_EQ(engine->load_scene("samples/showroom_job.bip"), 0);
        engine->scene()->options()->realtime_width = 64;
        engine->scene()->options()->realtime_height = 36;
        ASSERT_EQ(engine->setup_scene(true), 0);
        QDir::setCurrent(previous);
        ASSERT_TRUE(engine->get_render_parm(record));
        ASSERT_EQ(record->width, 640);
        ASSERT_EQ(record->height, 360);
        ASSERT_EQ(record->output_type, VRENDER_PNG);
    }
    void TearDown() override
    {
        engine.reset();
        RenderPagesTest::TearDown();
    }

    std::unique_ptr<tvkRT_local_api> engine;
};

// Pixels of different colours: the render drew the scene, not a flat fill.
int distinctColours(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

} // namespace

TEST_F(RenderPagesEndToEnd, TheStillPagesRecordRendersTheNumberedImage)
{
    openShowroom();
    QTemporaryDir output;
    ASSERT_TRUE(output.isValid());
    render->setRealtimeResolution(1280, 720);
    configuration.screenshotNumber = 17;

    VRenderImageWidget page(context);
    page.show();
    typeInto(page.nameEdit(), QStringLiteral("shot"));
    const int png = page.formatList()->findText(QStringLiteral("PNG"));
    page.formatList()->setCurrentIndex(png);
    emit page.formatList()->activated(png);
    typeInto(page.widthEdit(), QStringLiteral("320"));
    typeInto(page.folderEdit(), output.path());
    ASSERT_EQ(record->file_name, "shot.17.png");
    ASSERT_EQ(record->height, 180);

    // What the render dialog sets before a render in this process.
    record->standalone = false;
    record->samples = 4;
    record->no_wait = true;
    ASSERT_TRUE(engine->render_image(record));

    const QImage image(QDir(output.path()).filePath(QStringLiteral("shot.17.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, 180));
    EXPECT_GT(distinctColours(image), 50);
}

TEST_F(RenderPagesEndToEnd, GrabsOfThePages)
{
    openShowroom();
    render->setRealtimeResolution(1280, 720);
    const QString folder = QStringLiteral(RENDER_PAGES_GRAB_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    VRenderImageWidget still(context);
    VRenderAnimationWidget animation(context);
    VRenderQualityTab quality(context);
    const std::pair<QWidget*, const char*> pages[] = {
        {&still, "still.png"}, {&animation, "animation.png"}, {&quality, "quality.png"}};
    for (const auto& [page, name] : pages) {
        page->resize(page->sizeHint().expandedTo(QSize(480, 200)));
        page->show();
        const QImage grab = page->grab().toImage();
        EXPECT_EQ(grab.size(), page->size() * page->devicePixelRatio()) << name;
        EXPECT_GT(distinctColours(grab), 2) << name << ": the grab holds no controls";
        EXPECT_TRUE(grab.save(QDir(folder).filePath(QLatin1String(name)))) << name;
        page->hide();
    }
}
