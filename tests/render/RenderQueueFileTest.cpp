// The queue folder's files: "q.xml" against a golden file and a reader table, the hand-over
// list, job scene thumbnails and which files count as job scenes.
#include "fuzz/VFuzzRenderQueue.h"
#include "RenderQueueTestSupport.h"
#include "VRenderQueueFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

namespace
{

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller has to
// check for that before it compares.
QByteArray golden(const char* name)
{
    QFile file(QStringLiteral(VISTREL_TEST_DATA "/render_queue/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The paths are constants because they end up in the golden file byte for byte. No such scenes are
// created, and the reader drops entries whose scene is missing, so a test that reads these jobs
// back must first point them at real files. The "&" in a texture name makes the writer escape it.
QList<VRenderQueueJob> twoFixedJobs()
{
    VRenderQueueJob animation;
    animation.file = "/queue/car.1.jpg.ext";
    animation.output = "/renders/car.jpg";
    animation.video_output = "/renders";
    animation.total_frames = 11;
    animation.type = VRenderQueueJob::Animation;
    animation.create_video = true;
    animation.textures = {"/tex/wood.jpg", "/tex/chrome & steel.png"};
    VRenderQueueJob turntable;
    turntable.file = "/queue/spin.2.png.ext";
    turntable.output = turntable.video_output = "/vr/spin.png";
    turntable.total_frames = 36;
    // Neither this value nor video_output is stored for a turntable. Setting it to 5 lets the
    // read-back test tell a value left out, which reads as -1, from one that was kept.
    turntable.turntable_frames = 5;
    turntable.type = VRenderQueueJob::Turntable;
    turntable.enabled = false;
    turntable.use_max_time = true;
    turntable.vrFTPHost = "ftp.example.com";
    turntable.vrFTPPort = "2121";
    turntable.vrFTPRemoteRoot = "/www";
    turntable.vrFTPUsername = "anna";
    turntable.vrFTPPassword = "secret";
    return {animation, turntable};
}

// Every queue file, hand-over list and job scene the render queue's fuzz target starts from or
// once found is read, and a queue file read writes and reads back with as many jobs.
TEST(RenderQueueFiles, FuzzCorpusReplays)
{
    // The count has to reach 3, so a corpus folder that is missing or nearly empty fails instead
    // of passing with nothing replayed.
    EXPECT_GE(VFuzz::replayCorpusWithFolder(QStringLiteral(VISTREL_TEST_DATA "/fuzz/render_queue"),
                                            VFuzz::readRenderQueue),
              3);
}

} // namespace

TEST_F(RenderQueueTest, QueueFileOfTwoJobsMatchesTheGoldenFileAndKeepsThePasswordOut)
{
    // The local variable hides the helper of the same name, hence the "::" in front of the call.
    const QByteArray golden = ::golden("two_jobs.xml");
    // Without this stop, a golden file that could not be opened would show up below as a confusing
    // difference in content.
    ASSERT_FALSE(golden.isEmpty());
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, twoFixedJobs()));
    const QByteArray written = readFile(queuePath("q.xml"));
    EXPECT_EQ(written, golden);
    EXPECT_FALSE(written.contains("secret"));
    // The mask leaves out the owner's write bit, so that bit may be either way. Of the bits it
    // covers, the owner's read bit alone may be set: group and others can neither read nor write
    // the file.
    EXPECT_EQ(
        QFileInfo(queuePath("q.xml")).permissions() &
            (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther | QFile::ReadOwner),
        QFile::ReadOwner);
}

TEST_F(RenderQueueTest, EmptyQueueFileHoldsOnlyTheDeclarationCommentAndRoot)
{
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, {}));
    // The text is spelled out here instead of taken from toXml, because other tests use toXml({})
    // as their expected value and would not notice a change in it.
    EXPECT_EQ(
        readFile(queuePath("q.xml")),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--Vistrel queue file-->\n<queue/>\n"));
}

TEST_F(RenderQueueTest, ReaderTableOfAttributes)
{
    // The scene has to exist on disk, or the reader would drop the entry whatever its attributes
    // say.
    const QString scene = jobScene("car.1.jpg.ext");
    struct Case {
        const char* attributes;
        bool kept;
        qint32 type;
        bool enabled;
        qint32 turntableFrames;
        qint32 totalFrames;
    };
    // Values are matched by exact case: "Animation" falls back to an image and "TRUE" reads as not
    // enabled. A missing attribute and a bad one differ: without total_frames the count is -1,
    // while "many" gives 0. An entry without "enabled" is enabled.
    const Case cases[] = {
        {R"(type="Animation")", true, VRenderQueueJob::Image, true, -1, -1},
        {R"(type="animation" enabled="TRUE")", true, VRenderQueueJob::Animation, false, -1, -1},
        {R"(type="vr" enabled="true" turntable_frames="7" total_frames="36")", true,
         VRenderQueueJob::Turntable, true, 7, 36},
        {R"(total_frames="many")", true, VRenderQueueJob::Image, true, -1, 0},
        {R"(enabled="false")", true, VRenderQueueJob::Image, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        const QByteArray xml =
            "<queue><model file=\"" + scene.toUtf8() + "\" " + QByteArray(c.attributes) + "/></queue>";
        QList<VRenderQueueJob> jobs;
        EXPECT_EQ(VRenderQueueFile::fromXml(xml, jobs), VRenderQueueFile::ReadResult::Read);
        // The checks below index jobs[0], so they rely on each row of the table yielding a job.
        ASSERT_EQ(jobs.size(), c.kept ? 1 : 0);
        EXPECT_EQ(jobs[0].type, c.type);
        EXPECT_EQ(jobs[0].enabled, c.enabled);
        EXPECT_EQ(jobs[0].turntable_frames, c.turntableFrames);
        EXPECT_EQ(jobs[0].total_frames, c.totalFrames);
    }
}

TEST_F(RenderQueueTest, ReaderDropsEntriesWithoutFileOrSceneAndReadsTexturesAtAnyDepth)
{
    const QString kept = jobScene("kept.1.jpg.ext");
    // The queue element is found although it is not the root. The first entry has no file and the
    // second names a scene that was not created, so the third alone is kept. Its textures come
    // from two depths, in document order, and the empty texture element adds no entry to the list.
    const QByteArray xml =
        "<outer><queue>"
        "<model output=\"no-file\"/>"
        "<model file=\"" +
        scratch.filePath("queue/vanished.1.jpg.ext").toUtf8() +
        "\"/>"
        "<model file=\"" +
        kept.toUtf8() +
        "\" type=\"image\"><texture>/a.png</texture><extra><texture>/b.png</texture></extra>"
        "<texture/></model>"
        "</queue></outer>";
    QList<VRenderQueueJob> jobs;
    EXPECT_EQ(VRenderQueueFile::fromXml(xml, jobs), VRenderQueueFile::ReadResult::Read);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].file, kept);
    EXPECT_EQ(jobs[0].textures, QStringList({"/a.png", "/b.png"}));
}

TEST_F(RenderQueueTest, OldPasswordIsReadButNeverWrittenBack)
{
    const QString scene = jobScene("spin.1.png.ext");
    const QByteArray xml = "<queue><model file=\"" + scene.toUtf8() +
                           "\" type=\"vr\" vrFTPHost=\"h\" vrFTPPort=\"21\" vrFTPRemoteRoot=\"/\" "
                           "vrFTPUsername=\"u\" vrFTPPassword=\"old-secret\"/></queue>";
    QList<VRenderQueueJob> jobs;
    ASSERT_EQ(VRenderQueueFile::fromXml(xml, jobs), VRenderQueueFile::ReadResult::Read);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].vrFTPPassword, "old-secret");
    // The user name shows that the FTP attributes are written at all, so the two checks after it
    // can fail for no other reason than the password. They look for the value and for the
    // attribute name, as an empty attribute would be wrong too.
    const QByteArray rewritten = VRenderQueueFile::toXml(jobs);
    EXPECT_TRUE(rewritten.contains("vrFTPUsername=\"u\""));
    EXPECT_FALSE(rewritten.contains("old-secret"));
    EXPECT_FALSE(rewritten.contains("vrFTPPassword"));
}

TEST_F(RenderQueueTest, WrittenJobsReadBackAsTheyWere)
{
    QList<VRenderQueueJob> jobs = twoFixedJobs();
    // The fixed paths do not exist and their entries would be dropped on reading. Each job gets a
    // real scene of the same name in the queue folder, such as "car.1.jpg.ext" for the first.
    for (VRenderQueueJob& job : jobs)
        job.file = jobScene(QFileInfo(job.file).fileName());
    jobs[1].vrFTPPassword.clear();
    VRenderQueueJob other;
    other.file = jobScene("odd.1.jpg.ext");
    // A type that is neither an animation nor a turntable, with the video flag set, to see what
    // the writer makes of it.
    other.type = 7;
    other.create_video = true;
    jobs.append(other);
    ASSERT_TRUE(VRenderQueueFile::write(state.folder, jobs));
    QList<VRenderQueueJob> read;
    ASSERT_EQ(VRenderQueueFile::read(state.folder, read), VRenderQueueFile::ReadResult::Read);
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0].textures, jobs[0].textures);
    EXPECT_TRUE(read[0].create_video);
    EXPECT_EQ(read[1].vrFTPHost, "ftp.example.com");
    // A turntable entry carries neither its video output nor its frame count.
    EXPECT_TRUE(read[1].video_output.isEmpty());
    EXPECT_EQ(read[1].turntable_frames, -1);
    // Any other type is stored as an image, without the animation flags.
    EXPECT_EQ(read[2].type, VRenderQueueJob::Image);
    EXPECT_FALSE(read[2].create_video);
}

TEST_F(RenderQueueTest, DamagedQueueFileKeepsTheJobsBeforeTheDamage)
{
    const QString first = jobScene("first.1.jpg.ext");
    const QString second = jobScene("second.1.jpg.ext");
    // The second model is never closed. Its attributes and one whole texture can be read before
    // the text ends, yet the job is not returned: a job counts once its element is complete.
    const QByteArray xml = "<queue><model file=\"" + first.toUtf8() + "\"/><model file=\"" + second.toUtf8() +
                           "\"><texture>/t.png</texture>";
    QList<VRenderQueueJob> jobs;
    EXPECT_EQ(VRenderQueueFile::fromXml(xml, jobs), VRenderQueueFile::ReadResult::Damaged);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].file, first);
}

// "+2D0-" is UTF-7 for half a surrogate pair: text no queue file can be written with, so the
// job holding it is damage, and what was read before it is written and read back whole.
TEST_F(RenderQueueTest, AJobWithTextNoQueueFileCanHoldIsDamage)
{
    // Both scenes exist, so a second job that is absent from the result was refused for its text
    // and not for a missing file.
    const QString first = jobScene("first.1.jpg.ext");
    const QString second = jobScene("second.1.jpg.ext");
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-7\"?><queue><model file=\"" +
                           first.toUtf8() + "\" output=\"/r/a.png\"/><model file=\"" + second.toUtf8() +
                           "\" output=\"/r/+2D0-.png\"/></queue>";
    QList<VRenderQueueJob> jobs;
    EXPECT_EQ(VRenderQueueFile::fromXml(xml, jobs), VRenderQueueFile::ReadResult::Damaged);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(jobs[0].output, QStringLiteral("/r/a.png"));
    QList<VRenderQueueJob> again;
    EXPECT_EQ(VRenderQueueFile::fromXml(VRenderQueueFile::toXml(jobs), again),
              VRenderQueueFile::ReadResult::Read);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0].file, first);
}

TEST_F(RenderQueueTest, HandOverListReadsWholeLinesOfAnyLength)
{
    // None of the listed scenes is created: this reader passes paths on without looking for the
    // files, which the reader of "q.xml" does not. Lines with another key or with no path are
    // skipped, and the blanks after the long name are trimmed.
    const QString longName = QString(3000, QLatin1Char('x')) + ".jpg.ext";
    writeFile(queuePath("q.ext"), "name: /queue/a.1.jpg.ext\n"
                                  "other: /queue/b.1.jpg.ext\n"
                                  "name:\n"
                                  "name: /queue/" +
                                      longName.toUtf8() + "  \n");
    EXPECT_EQ(VRenderQueueFile::readHandOverList(queuePath("q.ext")),
              QStringList({"/queue/a.1.jpg.ext", "/queue/" + longName}));
}

// Other programs write the queue folder too: what is read from it is bounded. A line just
// within its bound is read, a longer one is not.
TEST_F(RenderQueueTest, QueueFilesAreReadWithinTheirBounds)
{
    using namespace VRenderQueueFile;
    const QString scene = jobScene("kept.1.jpg.ext");
    const QByteArray entry = "<queue><model file=\"" + scene.toUtf8() + "\"/></queue>";
    QList<VRenderQueueJob> jobs;
    // Blanks after the root element are valid XML, so padding changes the size and nothing else.
    // The entry is filled up to exactly the bound here and to one byte more below.
    writeFile(queuePath("q.xml"), entry.leftJustified(MaxQueueFileBytes, ' '));
    EXPECT_EQ(read(state.folder, jobs), ReadResult::Read);
    EXPECT_EQ(jobs.size(), 1);
    // Emptied so that the check after the next read shows whether that read added a job.
    jobs.clear();
    writeFile(queuePath("q.xml"), entry.leftJustified(MaxQueueFileBytes + 1, ' '));
    // A file over the bound yields no jobs at all, unlike one with broken markup, where the jobs
    // before the damage are kept.
    EXPECT_EQ(read(state.folder, jobs), ReadResult::Damaged);
    EXPECT_TRUE(jobs.isEmpty());

    // The prefix "name: /" takes 7 bytes, so the first line is exactly MaxHandOverLineBytes long
    // without its line break and the second is one byte longer.
    const QByteArray fits = "name: /" + QByteArray(MaxHandOverLineBytes - 7, 'f');
    const QByteArray tooLong = "name: /" + QByteArray(MaxHandOverLineBytes - 6, 'x');
    // The long line stands once in the middle, where reading has to pick up again at the line
    // after it, and once at the end without a line break, where nothing follows to stop at.
    writeFile(queuePath("q.ext"), fits + "\n" + tooLong + "\nname: /queue/after.1.jpg.ext\n" + tooLong);
    // Cutting the 6 bytes of "name: " leaves the path with its leading slash.
    EXPECT_EQ(readHandOverList(queuePath("q.ext")),
              QStringList({QString::fromLatin1(fits.mid(6)), QStringLiteral("/queue/after.1.jpg.ext")}));

    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The icon data carries one byte ahead of the PNG. Here it is the character "0", which toHex
    // turns into "30"; the decoding test shows that an icon without this byte is not found.
    const QByteArray icon = "icon bX" + ("0" + png).toHex() + "\n";
    // With its slashes and blank this line is longer than MaxIconLineBytes. The same icon line is
    // decoded without it and not behind it, so the long line is what ends the search.
    const QByteArray comment = "// " + QByteArray(MaxIconLineBytes, 'c') + "\n";
    writeFile(queuePath("icon.1.jpg.ext"), "//---tarvik:tsk:7---\n" + icon);
    EXPECT_FALSE(readJobIcon(queuePath("icon.1.jpg.ext")).isNull());
    writeFile(queuePath("icon.1.jpg.ext"), "//---tarvik:tsk:7---\n" + comment + icon);
    EXPECT_TRUE(readJobIcon(queuePath("icon.1.jpg.ext")).isNull());
}

TEST_F(RenderQueueTest, JobIconDecodesTheHexLineAfterItsMarker)
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 10, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray hex = ("0" + png).toHex();
    struct Case {
        QByteArray scene;
        bool found;
    };
    // Text after the hex digits is ignored. No icon is found when the extra leading byte is
    // missing, when ten other lines push the marker down to the twelfth line, or when no hex
    // digits follow the marker.
    const Case cases[] = {
        {"//---tarvik:tsk:7---\nicon bX" + hex + "\n", true},
        {"//---tarvik:tsk:7---\nicon bX" + hex + "// trailing note\n", true},
        {"//---tarvik:tsk:7---\nicon bX" + png.toHex() + "\n", false},
        {"//---tarvik:tsk:7---\n" + QByteArray("a\n").repeated(10) + "icon bX" + hex + "\n", false},
        {"//---tarvik:tsk:7---\nicon bXzz\n", false},
    };
    for (const Case& c : cases) {
        writeFile(queuePath("icon.1.jpg.ext"), c.scene);
        const QImage icon = VRenderQueueFile::readJobIcon(queuePath("icon.1.jpg.ext"));
        EXPECT_EQ(!icon.isNull(), c.found);
        if (!icon.isNull()) {
            EXPECT_EQ(icon.size(), QSize(6, 4));
            // PNG is lossless, so the colour must come back exactly.
            EXPECT_EQ(icon.pixel(3, 2), qRgb(200, 10, 30));
        }
    }
}

TEST_F(RenderQueueTest, OnlyOrphanedJobScenesOfThisProgramAreRemoved)
{
    VRenderQueueJob job;
    job.file = jobScene("car.1.jpg.ext");
    const QString orphan = jobScene("car.2.jpg.ext");
    const QString tiffOrphan = jobScene("bike.1.tif.ext");
    // A file needs both signs of a job scene to be removed. This one has the header but not a name
    // of the form "car.2.jpg.ext"; the next has such a name but no header. Both must stay.
    writeFile(queuePath("notes.ext"), "//---tarvik:tsk:7---\n");
    writeFile(queuePath("old.1.jpg.ext"), "no header\n");
    const QStringList removed = VRenderQueueFile::removeOrphanedJobScenes(state.folder, {job});
    // Compared as sets, so the order in which the folder is listed does not matter.
    EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()), QSet<QString>({orphan, tiffOrphan}));
    EXPECT_TRUE(QFileInfo::exists(job.file));
    EXPECT_TRUE(QFileInfo::exists(queuePath("notes.ext")));
    EXPECT_TRUE(QFileInfo::exists(queuePath("old.1.jpg.ext")));
    EXPECT_FALSE(QFileInfo::exists(orphan));
}

TEST_F(RenderQueueTest, InsideFolderMeansDirectlyInTheQueueFolder)
{
    // The folder is created so that the path through "sub/.." below leads through a real
    // directory.
    ASSERT_TRUE(QDir(state.folder).mkpath("sub"));
    struct Case {
        QString path;
        bool inside;
    };
    // The files themselves are not created, so the answer comes from the path.
    // "sub/../b.1.jpg.ext" counts as inside because it resolves to the queue folder, while a file
    // in a subfolder, one in the parent folder and an empty path do not.
    const Case cases[] = {
        {queuePath("a.1.jpg.ext"), true},
        {state.folder + "/sub/../b.1.jpg.ext", true},
        {queuePath("sub/c.1.jpg.ext"), false},
        {scratch.filePath("d.1.jpg.ext"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VRenderQueueFile::isInsideFolder(c.path, state.folder), c.inside) << c.path.toStdString();
}
