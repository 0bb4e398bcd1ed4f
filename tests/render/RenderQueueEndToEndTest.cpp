// A scene queued through the real render API and processed by the real program: the job's
// image is written, its job scene is gone and the queue is empty.
#include "RenderQueueTestSupport.h"
#include "VRenderQueueFile.h"
#include "VRenderQueueTab.h"

#include "defs/tvk_options.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "scene/tvk_scene.h"
#include "tvkRT_init_parm.h"

#include <QFileInfo>
#include <QImage>

// Two programs meet in the queue folder: the engine in this process writes the job scene and
// "q.ext", then the tab takes that list over and starts the real program on the job.
TEST_F(RenderQueueTest, AQueuedSceneIsRenderedByTheProgramAndLeavesTheQueue)
{
    state.program = QStringLiteral(VISTREL_PROGRAM_DIR "/vistrel");
    ASSERT_TRUE(QFileInfo::exists(state.program));
    const QString output = scratch.filePath("out");
    const QString scene = queuePath("cube.png.ext");

    tvkRT_local_api engine;
    tvkRT_init_parm start;
    start.fallback_home = ".";
    start.thread_count = 1;
    ASSERT_EQ(engine.init(&start), 0);
    ASSERT_EQ(engine.load_scene(VISTREL_TEST_DATA "/cube.bip"), 0);
    engine.scene()->options()->realtime_width = 32;
    engine.scene()->options()->realtime_height = 32;
    ASSERT_EQ(engine.setup_scene(true), 0);
    engine.set_queue_folder(state.folder.toUtf8().constData());
    VRender_parm parm;
    ASSERT_TRUE(engine.get_render_parm(&parm));
    parm.width = parm.height = 64;
    parm.output_type = VRENDER_PNG;
    parm.render_folder = output.toStdString();
    parm.file_name = "cube.png";
    parm.samples = 1;
    parm.max_render_time = 0.0f;
    parm.add_to_queue = true;
    parm.job_scene = scene.toStdString();
    ASSERT_TRUE(engine.render_image(&parm));
    uint8_t paused = 0;
    // Both files are looked for after the commands have been processed, as render_image alone is
    // not relied on to have written them.
    engine.context()->process_commands(engine.scene(), nullptr, 0, paused);
    ASSERT_TRUE(QFileInfo::exists(scene));
    ASSERT_TRUE(QFileInfo::exists(queuePath("q.ext")));

    // The take-over describes a job from the current record, so the record must hold the folder
    // and name the scene was queued with, or the output path checked below would differ.
    state.record = parm;
    VRenderQueueTab tab(services());
    tab.updateList(true);
    ASSERT_EQ(tab.jobs().size(), 1);
    EXPECT_EQ(tab.jobs()[0].output, QDir(output).filePath("cube.png"));
    tab.processAction();

    EXPECT_FALSE(QFileInfo::exists(scene));
    EXPECT_EQ(readFile(queuePath("q.xml")), VRenderQueueFile::toXml({}));
    EXPECT_TRUE(readFile(queuePath("q.xml")).contains("<queue/>"));
    // A missing or unreadable file gives a null image of size 0 x 0, so the size check covers that
    // too. The expected 64 x 64 comes from parm, not from the 32 x 32 realtime size.
    const QImage image(QDir(output).filePath("cube.png"));
    EXPECT_EQ(image.size(), QSize(64, 64)) << state.log.join('\n').toStdString();
}
