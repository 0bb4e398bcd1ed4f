// The turntable's work folders, its render jobs, the assembly of an animation turntable and the
// removal of an earlier output.
#include "ScratchFolder.h"
#include "VRTestFrames.h"
#include "VVRSettings.h"

#include "render_api/types/VRender_parm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace
{

// The system's temporary folder points into a scratch folder for the test, so the private
// folders the turntable makes there can be counted.
class PrivateTemp
{
  public:
    // Qt takes its temporary path from TMPDIR on Unix, so from here on the folders made there land
    // in the scratch folder. The old value is saved before the variable is overwritten.
    PrivateTemp() : scratch("vr_tmp"), old(qgetenv("TMPDIR")) { qputenv("TMPDIR", scratch.folder().c_str()); }
    // The destructor's body runs before the members are destroyed, so the variable no longer
    // points to the scratch folder when that is removed.
    ~PrivateTemp() { qputenv("TMPDIR", old); }
    QString path() const { return QString::fromStdString(scratch.folder()); }

  private:
    ScratchFolder scratch;
    QByteArray old;
};

// Only folder and name are set. The rest keeps the defaults, among them the grid of 18 by 9 that
// the frame counts below come from.
VVRSettings grid(const QString& folder, const QString& name = QStringLiteral("shot"))
{
    VVRSettings s;
    s.folder = folder;
    s.name = name;
    return s;
}

// The still's passes, all ticked: a turntable job writes none of them.
void setAllPasses(VRender_parm& job)
{
    // Ticked before the setup call, so that expectBeautyOnly() proves they were cleared and not
    // merely left at false.
    job.pass_depth = job.pass_normals = job.pass_clown = job.pass_render_layers = true;
}

void expectBeautyOnly(const VRender_parm& job)
{
    EXPECT_FALSE(job.pass_depth);
    EXPECT_FALSE(job.pass_normals);
    EXPECT_FALSE(job.pass_clown);
    EXPECT_FALSE(job.pass_render_layers);
}

} // namespace

TEST(VRJobs, WorkFolderTakesTheFirstFreeNumberAndGivesUpAfterAHundred)
{
    ScratchFolder scratch("vr_jobs");
    const QString root = QString::fromStdString(scratch.folder());
    const VVRSettings s = grid(root);
    // Number 0 is taken, so the first call has to move on to 1.
    QDir(root).mkdir(QStringLiteral("_temp_VistrelVR_0"));
    QString made;
    ASSERT_TRUE(s.createTempFolder(made));
    EXPECT_EQ(made, root + QStringLiteral("/_temp_VistrelVR_1"));
    EXPECT_TRUE(QFileInfo(made).isDir());

    // With 0 made by the test and 1 by the first call, this fills the rest up to 99. The next call
    // finds all hundred numbers taken, must not try 100 and leaves the path empty.
    for (int i = 2; i < 100; ++i)
        QDir(root).mkdir(QStringLiteral("_temp_VistrelVR_%1").arg(i));
    QString none;
    EXPECT_FALSE(s.createTempFolder(none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/_temp_VistrelVR_100")));
}

TEST(VRJobs, FrameGridJobs)
{
    struct Case {
        int32_t format;
        const char* pattern;
    };
    for (const Case c :
         {Case{VRENDER_JPEG, "%d.jpg"}, Case{VRENDER_PNG, "%d.png"}, Case{VRENDER_TIFF8, "%d.jpg"}}) {
        SCOPED_TRACE(c.pattern);
        VVRSettings s = grid(QStringLiteral("/out"));
        s.width = 320;
        s.height = 200;
        VRender_parm job;
        job.output_type = c.format;
        // File name, scene and video flag are filled in beforehand, so the checks below show that
        // the setup overwrites what a still job left behind.
        job.file_name = "still.jpg";
        job.job_scene = "job.bip";
        job.video_output = true;
        setAllPasses(job);
        const QString folder = QStringLiteral("/out/_temp_VistrelVR_3");
        ASSERT_TRUE(s.setupRenderJob(job, &folder));
        expectBeautyOnly(job);
        EXPECT_EQ(job.render_folder, "/out/_temp_VistrelVR_3");
        EXPECT_TRUE(job.file_name.empty());
        EXPECT_TRUE(job.job_scene.empty());
        EXPECT_EQ(job.width, 320);
        EXPECT_EQ(job.height, 200);
        // 18 columns times 9 rows give 162 frames, numbered 0 to 161.
        EXPECT_EQ(job.frame_count, 162);
        EXPECT_EQ(job.first_frame, 0);
        EXPECT_EQ(job.last_frame, 161);
        // The frame pattern follows the format only for JPEG and PNG. TIFF falls back to .jpg
        // names although the output type stays TIFF.
        EXPECT_EQ(job.frame_files, c.pattern);
        EXPECT_EQ(job.output_type, c.format); // the user's format stays
        EXPECT_TRUE(job.animation_rendering);
        EXPECT_TRUE(job.frames_output);
        EXPECT_FALSE(job.video_output); // a turntable never becomes a video
        // A grid job has no animation of its own, so it always spans the fixed time from 0 to 1,
        // whatever the number of frames.
        EXPECT_EQ(job.animation_begin_time, 0.0f);
        EXPECT_EQ(job.animation_end_time, 1.0f);
    }
    // The largest grid counts every frame.
    VVRSettings largest = grid(QStringLiteral("/out"));
    // 360 * 360 is 129600 frames, well inside 32 bits. The limit on each count is what keeps the
    // product from overflowing.
    largest.hFrames = largest.vFrames = VVRSettings::kMaxGridFrames;
    VRender_parm big;
    ASSERT_TRUE(largest.setupRenderJob(big, nullptr));
    EXPECT_EQ(big.frame_count, 360 * 360);
    EXPECT_EQ(big.last_frame, 360 * 360 - 1);
    // Queued: no folder empties the job's output folder and keeps its scene.
    VVRSettings s = grid(QStringLiteral("/out"));
    VRender_parm job;
    job.render_folder = "/somewhere";
    job.job_scene = "job.bip";
    ASSERT_TRUE(s.setupRenderJob(job, nullptr));
    // The scene is cleared only when a folder is given, as in the loop above. A queued job still
    // needs it.
    EXPECT_TRUE(job.render_folder.empty());
    EXPECT_EQ(job.job_scene, "job.bip");
}

TEST(VRJobs, GridJobsAreRefusedWithoutAUsableOutput)
{
    struct Case {
        const char* what;
        QString folder, name;
        int width, height, columns;
    };
    // Each row spoils one thing and keeps the rest usable, so a refusal can be traced to its
    // cause. Names with a separator or made of dots would lead out of the chosen folder or into
    // another one.
    const Case cases[] = {
        {"no folder", QString(), QStringLiteral("a"), 10, 10, 18},
        {"no name", QStringLiteral("/out"), QString(), 10, 10, 18},
        {"no width", QStringLiteral("/out"), QStringLiteral("a"), 0, 10, 18},
        {"no height", QStringLiteral("/out"), QStringLiteral("a"), 10, 0, 18},
        {"no columns", QStringLiteral("/out"), QStringLiteral("a"), 10, 10, 0},
        {"more columns than the wizard offers", QStringLiteral("/out"), QStringLiteral("a"), 10, 10, 70000},
        {"climbing name", QStringLiteral("/out"), QStringLiteral("../x"), 10, 10, 18},
        {"nested name", QStringLiteral("/out"), QStringLiteral("a/b"), 10, 10, 18},
        {"backslash name", QStringLiteral("/out"), QStringLiteral("a\\b"), 10, 10, 18},
        {"dot name", QStringLiteral("/out"), QStringLiteral(".."), 10, 10, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VVRSettings s = grid(c.folder, c.name);
        s.width = c.width;
        s.height = c.height;
        s.hFrames = c.columns;
        VRender_parm job;
        // A marker value: a refused job must come back untouched, so the 7 has to survive and the
        // folder has to stay empty.
        job.frame_count = 7;
        const QString folder = QStringLiteral("/out/t");
        EXPECT_FALSE(s.setupRenderJob(job, &folder));
        EXPECT_EQ(job.frame_count, 7);
        EXPECT_TRUE(job.render_folder.empty());
    }
}

TEST(VRJobs, AnimationJobRendersIntoAPrivateFramesFolder)
{
    PrivateTemp temp;
    VVRSettings s = grid(QStringLiteral("/out"));
    // Settings and job both ask for PNG, and both must come back as JPEG. If only one changed, the
    // assembly would look for files the renderer never wrote.
    s.imageExtension = QStringLiteral("png");
    s.width = 64;
    s.height = 48;
    VRender_parm job;
    job.output_type = VRENDER_PNG;
    job.animation_begin_time = 0.0f;
    job.animation_end_time = 2.0f;
    job.fps = 25.0f;
    job.first_frame = 5;
    job.last_frame = 40;
    setAllPasses(job);
    ASSERT_TRUE(s.setupAnimationRenderJob(job));
    expectBeautyOnly(job);
    // 2 seconds at 25 frames per second make 50. The count comes from the times and not from the
    // range 5 to 40, which would give 36.
    EXPECT_EQ(job.frame_count, 50);
    EXPECT_EQ(job.first_frame, 5); // the range stays as the job holds it
    EXPECT_EQ(job.last_frame, 40);
    EXPECT_EQ(job.output_type, VRENDER_JPEG);
    EXPECT_EQ(job.frame_files, "%d.jpg");
    EXPECT_EQ(s.imageExtension, QStringLiteral("jpg"));
    EXPECT_TRUE(job.animation_rendering);
    EXPECT_FALSE(job.video_output);
    EXPECT_EQ(job.width, 64);

    const QFileInfo frames(QString::fromStdString(job.render_folder));
    EXPECT_TRUE(frames.isDir());
    // The frames folder is a direct child of the temporary folder, not of the output folder /out,
    // which this test never creates.
    EXPECT_EQ(frames.absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    // Others on the machine must not read the frames or write among them, because the temporary
    // folder is usually shared.
    EXPECT_EQ(frames.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    // A second job gets a folder of its own.
    VRender_parm second;
    ASSERT_TRUE(s.setupAnimationRenderJob(second));
    // Two jobs in one folder would overwrite each other's frames, as both name them by number
    // alone.
    EXPECT_NE(second.render_folder, job.render_folder);
}

TEST(VRJobs, AnimationFramesBecomeAOneRowGridInReverseOrder)
{
    ScratchFolder out("vr_out");
    PrivateTemp temp;
    VVRSettings s = grid(QString::fromStdString(out.folder()));
    s.hFrames = 10;
    s.vFrames = 1;
    s.vrType = VVRSettings::Animation;
    VRender_parm job;
    ASSERT_TRUE(s.setupAnimationRenderJob(job));
    const QString frames = QString::fromStdString(job.render_folder);
    // Ten frames for ten columns, but numbered from 3, so the assembly cannot simply take the
    // frame number as the column.
    drawFrames(frames, 3, 12);

    // Starts as true to show that createOutput() sets the flag itself: no widget was asked for, so
    // it has to come back false.
    bool iBooks = true;
    s.createOutput(frames, iBooks);
    EXPECT_FALSE(iBooks);
    const QString grid = s.outputFolder() + QStringLiteral("/shot");
    QStringList expected{QStringLiteral("files")};
    for (int column = 0; column < 10; ++column)
        expected << QStringLiteral("0_%1.jpg").arg(column);
    // The comparison is by position, so the expected names are put into sorted order to match the
    // listing.
    expected.sort();
    EXPECT_EQ(entries(grid), expected);
    // Frame 3 is the last column, frame 12 the first.
    for (int column = 0; column < 10; ++column)
        EXPECT_EQ(frameOf(grid + QStringLiteral("/0_%1.jpg").arg(column), 20), 12 - column) << column;
    // The private frames and grid folders are gone.
    EXPECT_TRUE(entries(temp.path()).isEmpty()) << entries(temp.path()).join(QLatin1Char(' ')).toStdString();
}

TEST(VRJobs, AnimationFramesOutsideTheFirstColumnsGiveAPageWithoutFrames)
{
    ScratchFolder out("vr_out");
    PrivateTemp temp;
    VVRSettings s = grid(QString::fromStdString(out.folder()));
    s.hFrames = 10;
    s.vFrames = 1;
    VRender_parm job;
    ASSERT_TRUE(s.setupAnimationRenderJob(job));
    const QString frames = QString::fromStdString(job.render_folder);
    // There are again as many frames as columns, but with the numbers 25 to 34 none of them
    // reaches the grid. The page and its resource folder are still written.
    drawFrames(frames, 25, 34);
    bool iBooks = false;
    s.createOutput(frames, iBooks);
    EXPECT_EQ(entries(s.outputFolder() + QStringLiteral("/shot")), QStringList{QStringLiteral("files")});
    EXPECT_TRUE(QFileInfo::exists(s.outputFolder() + QStringLiteral("/shot.html")));
    // The private folders must go even when no frame was used.
    EXPECT_TRUE(entries(temp.path()).isEmpty());
}

TEST(VRJobs, AFramesFolderOfTheUsersOwnIsNotRemoved)
{
    ScratchFolder out("vr_out");
    PrivateTemp temp;
    VVRSettings s = grid(QString::fromStdString(out.folder()));
    s.hFrames = 2;
    s.vFrames = 1;
    // This folder was not made by setupAnimationRenderJob(), so it belongs to the user and both
    // frames must still be there after the assembly.
    const QString frames = QString::fromStdString(out.file("frames"));
    drawFrames(frames, 0, 1);
    bool iBooks = false;
    s.createOutput(frames, iBooks);
    EXPECT_EQ(entries(frames), (QStringList{QStringLiteral("0.jpg"), QStringLiteral("1.jpg")}));
    // The order is reversed here as well: of two frames, column 1 shows frame 0.
    EXPECT_EQ(frameOf(s.outputFolder() + QStringLiteral("/shot/0_1.jpg"), 2), 0);
}

TEST(VRJobs, RemoveFolderTakesFilesButNotSubfolders)
{
    ScratchFolder scratch("vr_jobs");
    const QString root = QString::fromStdString(scratch.folder());
    const QString flat = root + QStringLiteral("/flat");
    drawFrames(flat, 0, 2);
    // The folder holds files only, so it goes together with them.
    VVRSettings::removeFolder(flat);
    EXPECT_FALSE(QFileInfo::exists(flat));

    const QString nested = root + QStringLiteral("/nested");
    drawFrames(nested, 0, 1);
    QDir().mkpath(nested + QStringLiteral("/keep"));
    // The files go, but the subfolder stays and so keeps its parent. The removal never descends,
    // which limits the damage if it is given a wrong path.
    VVRSettings::removeFolder(nested);
    EXPECT_EQ(entries(nested), QStringList{QStringLiteral("keep")});
}

TEST(VRJobs, DeleteOutputRemovesPageFramesAndResourcesOnly)
{
    ScratchFolder scratch("vr_jobs");
    const QString root = QString::fromStdString(scratch.folder());
    const QString out = root + QStringLiteral("/shot");
    // Builds an output by hand: frames in shot/shot, resources in shot/shot/files, the page and
    // the instructions beside them, and a foreign file one level up.
    drawFrames(out + QStringLiteral("/shot"), 0, 2);
    drawFrames(out + QStringLiteral("/shot/files"), 0, 0);
    QFile page(out + QStringLiteral("/shot.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    QFile instructions(out + QStringLiteral("/instructions.html"));
    ASSERT_TRUE(instructions.open(QIODevice::WriteOnly));
    instructions.close();
    QFile other(root + QStringLiteral("/other.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    // An empty name would make the chosen folder itself the output, and \"..\" its parent; here
    // both lead to root. Neither call may remove anything.
    VVRSettings unnamed = grid(root, QString());
    unnamed.deleteOutput();
    VVRSettings climbing = grid(out, QStringLiteral(".."));
    climbing.deleteOutput();
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/shot.html")));
    EXPECT_EQ(entries(root), (QStringList{QStringLiteral("other.txt"), QStringLiteral("shot")}));

    grid(root).deleteOutput();
    // The instructions are not part of what gets deleted, and since they remain, the output folder
    // around them stays too.
    EXPECT_EQ(entries(out), QStringList{QStringLiteral("instructions.html")});
    QFile::remove(out + QStringLiteral("/instructions.html"));
    // With the instructions gone, the second deletion leaves the output folder empty, so the
    // folder itself has to disappear while the foreign file beside it stays.
    drawFrames(out + QStringLiteral("/shot"), 0, 0);
    grid(root).deleteOutput();
    EXPECT_EQ(entries(root), QStringList{QStringLiteral("other.txt")});
}
