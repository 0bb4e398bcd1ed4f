// Preparing animation frames for the video encoder: which frames are taken and in which
// order, the encoder's command line per format, the failures, the clean-up, and real encodes
// read back by ffprobe.
#include "VVideoEncoding.h"
#include "TestWaits.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>

namespace
{

// Creates the file or truncates an existing one; the folder must already exist. The contents are
// on disk on return, since the QFile destructor flushes and closes. The assertion leaves only this
// helper, so after a failed open the calling test still runs on.
void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// A file that cannot be opened gives a marker text instead of an empty array, so a lost file is
// not mistaken for an empty one and shows up in the failure message.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Keeps the order of the list, so comparing the result checks the sequence of the frames as well
// as which ones were taken.
QStringList names(const QList<QFileInfo>& files)
{
    QStringList result;
    for (const QFileInfo& file : files)
        result << file.fileName();
    return result;
}

// An encoder stand-in beside the program, so that the preparation never depends on PATH.
void addEncoderStandIn(const QString& folder)
{
    // The script only has to exist and be executable: the tests that use it stop after the
    // preparation and never start it. writeFile sets no execute permission, so that takes a second
    // step.
    writeFile(folder + "/ffmpeg", "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(folder + "/ffmpeg", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Collects what encodeVideo returns and what it writes through its output arguments. tempDir
// starts as a default QDir, which means the current working directory, so it names the run's own
// folder only once encodeVideo has set it.
struct Prepared {
    int result = -1;
    QStringList args;
    QList<QFileInfo> frames;
    QString program;
    QDir tempDir;
    QString tempVideoName;
    QString error;
};

// Gives each test its own program, frame and output folders below one temporary root, which
// deletes itself with the fixture. The work folders that encodeVideo makes lie in the system's
// temporary folder instead, so the fixture lists them and removes them itself.
class VideoEncodingTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test writes to paths
        // built from an invalid root.
        ASSERT_TRUE(root.isValid());
        appFolder = root.filePath("app");
        framesFolder = root.filePath("frames");
        // Only named, not created: making it is left to encodeVideo.
        outputFolder = root.filePath("out");
        QDir().mkpath(appFolder);
        QDir().mkpath(framesFolder);
        addEncoderStandIn(appFolder);
    }

    void TearDown() override
    {
        // A test may have removed its work folder already; removeRecursively simply succeeds on a
        // missing one.
        for (const QString& folder : madeTempFolders)
            QDir(folder).removeRecursively();
    }

    Prepared prepare(const QString& pattern, const QString& videoPath, float fps, int format)
    {
        Prepared p;
        // The first six arguments are filled in by the call, the rest are inputs. The fixed name
        // is the stem of the work folder's name, to which each run adds its own ending.
        p.result =
            encodeVideo(p.args, p.frames, p.program, p.tempDir, p.tempVideoName, p.error, outputFolder,
                        videoPath, appFolder, "vistrel-video-test", framesFolder, pattern, fps, format);
        // Only these results record the folder. After another one tempDir may still be the default
        // QDir, and TearDown would then delete the current working directory with everything in
        // it.
        if (p.result == EncodeReady || p.result == EncodeCopyFailed || p.result == EncodeNoFrames)
            madeTempFolders << p.tempDir.absolutePath();
        return p;
    }

    QTemporaryDir root;
    QString appFolder;
    QString framesFolder;
    QString outputFolder;
    QStringList madeTempFolders;
};

TEST_F(VideoEncodingTest, FramesAreCopiedUnderConsecutiveNumbersInFrameOrder)
{
    // Written out of order, and chosen so that sorting by text would fail too: it puts 10 before 8
    // and 9. Each file holds its own number, so a copy's contents tell which frame it came from.
    for (const char* number : {"9", "10", "8"})
        writeFile(framesFolder + QString("/frame.%1.jpg").arg(number), number);
    const Prepared p = prepare("frame.%d.jpg", "movie.avi", 25, 0);
    ASSERT_EQ(p.result, EncodeReady) << p.error.toStdString();
    EXPECT_EQ(names(p.frames), (QStringList{"frame.8.jpg", "frame.9.jpg", "frame.10.jpg"}));
    // The copies count from 0 without gaps, whatever the source numbers: 8, 9 and 10 become 0, 1
    // and 2.
    EXPECT_EQ(readFile(p.tempDir.filePath("0.jpg")), "8");
    EXPECT_EQ(readFile(p.tempDir.filePath("1.jpg")), "9");
    EXPECT_EQ(readFile(p.tempDir.filePath("2.jpg")), "10");
    EXPECT_FALSE(p.tempDir.exists("3.jpg"));
}

TEST_F(VideoEncodingTest, APaddedPatternTakesAnyDigitRunButOnlyExactNames)
{
    // Two of the six names count as frames. The width in %03d is no demand: one digit and four
    // digits both match. The others fail on the letter case of the suffix, a letter after the
    // digits, no digits at all and a character before the prefix.
    for (const char* name :
         {"shot_7.png", "shot_0012.png", "shot_7.PNG", "shot_7a.png", "shot_.png", "xshot_3.png"})
        writeFile(framesFolder + "/" + name, name);
    const Prepared p = prepare("shot_%03d.png", "movie.avi", 25, 0);
    ASSERT_EQ(p.result, EncodeReady) << p.error.toStdString();
    EXPECT_EQ(names(p.frames), (QStringList{"shot_7.png", "shot_0012.png"}));
    // Ordered by value, 7 comes before 12, so shot_0012.png is the second frame and becomes 1.png.
    EXPECT_EQ(readFile(p.tempDir.filePath("1.png")), "shot_0012.png");
    // Argument 3 is the value after -i. It names the renumbered copies, so it is a plain %d even
    // though the source pattern is padded.
    EXPECT_EQ(p.args.at(3), "%d.png");
}

TEST_F(VideoEncodingTest, TheCommandLineFollowsTheFormatNumber)
{
    struct Case {
        int format;
        float fps;
        const char* videoPath;
        QStringList expected;
    };
    // The rate must come out in short form: 25 without decimals, and 29.97f as 29.97 although the
    // nearest float is slightly off. Only format 1 adds a pixel format. The output name is
    // tmpvideo plus the suffix of the video path, so sub/clip.mov gives tmpvideo.mov.
    const Case cases[] = {
        {1,
         25,
         "movie.avi",
         {"-r", "25", "-i", "%d.jpg", "-b", "10000000", "-f", "avi", "-vcodec", "rawvideo", "-pix_fmt",
          "bgr24", "-y", "tmpvideo.avi"}},
        {0,
         25,
         "movie.avi",
         {"-r", "25", "-i", "%d.jpg", "-b", "10000000", "-f", "avi", "-vcodec", "mpeg4", "-y",
          "tmpvideo.avi"}},
        // Numbers outside the table encode like 0.
        {7,
         25,
         "movie.avi",
         {"-r", "25", "-i", "%d.jpg", "-b", "10000000", "-f", "avi", "-vcodec", "mpeg4", "-y",
          "tmpvideo.avi"}},
        // The container comes from the number, the temporary name from the path.
        {2,
         25,
         "clip.avi",
         {"-r", "25", "-i", "%d.jpg", "-b", "10000000", "-f", "mp4", "-vcodec", "mpeg4", "-y",
          "tmpvideo.avi"}},
        {3,
         29.97f,
         "sub/clip.mov",
         {"-r", "29.97", "-i", "%d.jpg", "-b", "10000000", "-f", "mov", "-vcodec", "qtrle", "-y",
          "tmpvideo.mov"}},
        {4,
         12.5f,
         "clip.flv",
         {"-r", "12.5", "-i", "%d.jpg", "-b", "10000000", "-f", "flv", "-vcodec", "flv", "-y",
          "tmpvideo.flv"}},
    };
    // One frame is enough, since the expected arguments carry no frame count.
    writeFile(framesFolder + "/f1.jpg", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const Prepared p = prepare("f%d.jpg", c.videoPath, c.fps, c.format);
        ASSERT_EQ(p.result, EncodeReady) << p.error.toStdString();
        EXPECT_EQ(p.args, c.expected);
        // The encoder beside the program is given as an absolute path, so it still resolves when
        // the process is started in the work folder.
        EXPECT_EQ(p.program, QFileInfo(appFolder + "/ffmpeg").absoluteFilePath());
    }
    // A relative video path makes its folder below the output folder.
    EXPECT_TRUE(QFileInfo(outputFolder + "/sub").isDir());
}

TEST_F(VideoEncodingTest, FailuresReportTheirResultAndMessage)
{
    // Nothing matches the pattern.
    writeFile(framesFolder + "/other.jpg", "x");
    Prepared p = prepare("frame.%d.jpg", "movie.avi", 25, 0);
    EXPECT_EQ(p.result, EncodeNoFrames);
    EXPECT_EQ(p.error, "Could not find any frames to process in " + QDir(framesFolder).absolutePath());

    // A file stands where the output folder should be.
    QDir(outputFolder).removeRecursively();
    // The folder had to go first, because a file cannot be opened for writing where a folder
    // stands.
    writeFile(outputFolder, "in the way");
    p = prepare("other.jpg", "movie.avi", 25, 0);
    EXPECT_EQ(p.result, EncodeFolderFailed);
    EXPECT_EQ(p.error, "Cannot create animation output folder: " + QDir(outputFolder).absolutePath());
    // Takes the obstacle away, so that the output folder cannot stop the next run as well.
    QFile::remove(outputFolder);

    // No encoder beside the program and none on the search path.
    QFile::remove(appFolder + "/ffmpeg");
    // The search path belongs to the whole process. It is put back straight after the call, before
    // the checks, so later tests find the real one.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", root.filePath("empty").toUtf8());
    // No file matches this pattern either, yet the missing encoder is what gets reported: it is
    // looked for before the frames.
    p = prepare("f%d.jpg", "movie.avi", 25, 0);
    qputenv("PATH", path);
    EXPECT_EQ(p.result, EncodeNoEncoder);
    EXPECT_EQ(p.error, "Could not find FFMPEG executable " + appFolder + "/ffmpeg");
}

TEST_F(VideoEncodingTest, EachRunGetsAFreshPrivateFolderAndLeavesOthersAlone)
{
    writeFile(framesFolder + "/f1.jpg", "1");
    // A file of the plain temporary name in the shared folder is not the run's to delete.
    const QString shared = QDir(QDir::tempPath()).filePath("vistrel-video-test");
    // A file that is already there belongs to somebody else: it is neither overwritten here nor
    // removed at the end.
    const bool sharedExisted = QFileInfo::exists(shared);
    if (!sharedExisted)
        writeFile(shared, "someone else's");
    // Both work folders exist at once, since nothing is removed before TearDown, so the second run
    // has to find a name of its own.
    const Prepared first = prepare("f%d.jpg", "movie.avi", 25, 0);
    const Prepared second = prepare("f%d.jpg", "movie.avi", 25, 0);
    ASSERT_EQ(first.result, EncodeReady);
    ASSERT_EQ(second.result, EncodeReady);
    EXPECT_NE(first.tempDir.absolutePath(), second.tempDir.absolutePath());
    EXPECT_TRUE(first.tempDir.dirName().startsWith("vistrel-video-test-"));
    // absolutePath of a QFileInfo is the parent, so this checks that the work folder lies directly
    // in the temporary folder.
    EXPECT_EQ(QFileInfo(first.tempDir.absolutePath()).absolutePath(),
              QFileInfo(QDir::tempPath()).absoluteFilePath());
    // Masking leaves just the read bits of group and others, and both must be clear.
    EXPECT_EQ(QFileInfo(first.tempDir.absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    EXPECT_TRUE(QFileInfo::exists(shared));
    if (!sharedExisted)
        QFile::remove(shared);
}

TEST_F(VideoEncodingTest, FrameNumberReadsTheDigitRunAtAPosition)
{
    struct Case {
        int position;
        const char* path;
        int expected;
    };
    // Position 6 is the first digit of frame.12.jpg, 5 is the dot, and 12 is one past the end of
    // its 12 characters; without a digit at the position the answer is -1. The run stops at the
    // first other character. Numbers above INT_MAX, such as 2147483648, stay at INT_MAX instead of
    // wrapping round.
    const Case cases[] = {
        {6, "frame.12.jpg", 12},
        {6, "frame.0007.jpg", 7},
        {5, "frame.12.jpg", -1},
        {-1, "frame.12.jpg", -1},
        {12, "frame.12.jpg", -1},
        {0, "2147483647", INT_MAX},
        {0, "2147483648", INT_MAX},
        {0, "99999999999999999999", INT_MAX},
        {2, "/a9/", 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameNumberAt(c.position, c.path), c.expected) << c.path << " at " << c.position;
}

TEST_F(VideoEncodingTest, CleanUpRemovesTheListedFilesAndTheFolder)
{
    const QString folder = root.filePath("work");
    QDir().mkpath(folder + "/inner");
    writeFile(folder + "/a.jpg", "a");
    writeFile(folder + "/b.jpg", "b");
    writeFile(folder + "/inner/c.jpg", "c");
    // A link to a folder elsewhere is removed, never followed.
    const QString elsewhere = root.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    writeFile(elsewhere + "/keep.txt", "keep");
    ASSERT_TRUE(QFile::link(elsewhere, folder + "/link"));

    // Without recursion the sub-folder keeps the folder alive.
    removeFileList({QFileInfo(folder + "/a.jpg")}, folder);
    EXPECT_FALSE(QFileInfo::exists(folder + "/a.jpg"));
    // b.jpg was not in the list: the call also clears whatever files lie directly in the folder.
    EXPECT_FALSE(QFileInfo::exists(folder + "/b.jpg"));
    // Asks about the entry itself. QFileInfo::exists follows links, so it would also be false for
    // a link left behind whose target had gone.
    EXPECT_FALSE(QFileInfo(folder + "/link").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(folder + "/inner/c.jpg"));
    EXPECT_TRUE(QFileInfo::exists(folder));

    // Refills the folder, so that the recursive call meets a file, a link to a folder and a
    // sub-folder that is not empty.
    writeFile(folder + "/d.jpg", "d");
    ASSERT_TRUE(QFile::link(elsewhere, folder + "/link"));
    clearAndRemoveFolder(folder, true);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Had the recursion entered the link as if it were a sub-folder, this file would be gone.
    EXPECT_EQ(readFile(elsewhere + "/keep.txt"), "keep");

    // Nothing to do for an empty path or a missing folder.
    clearAndRemoveFolder(QString(), true);
    clearAndRemoveFolder(root.filePath("missing"), true);
    EXPECT_TRUE(QFileInfo::exists(elsewhere + "/keep.txt"));
}

// A render's clean-up takes its own frames only: the user's other files, a file of the same
// name in another folder and whatever a link points at stay.
TEST_F(VideoEncodingTest, RemovingARendersFilesLeavesEverythingElse)
{
    const QString folder = root.filePath("frames");
    const QString other = root.filePath("other");
    QDir().mkpath(folder);
    QDir().mkpath(other);
    writeFile(folder + "/shot.1.jpg", "1");
    writeFile(folder + "/shot.2.jpg", "2");
    writeFile(folder + "/notes.txt", "mine");
    writeFile(other + "/shot.3.jpg", "3");
    writeFile(other + "/target.jpg", "target");
    ASSERT_TRUE(QFile::link(other + "/target.jpg", folder + "/shot.4.jpg"));
    // Two plain frames, one in a different folder and one that is a link. Only the entries lying
    // in the folder itself may go, and for the link that means the link, not its target.
    const QList<QFileInfo> frames{QFileInfo(folder + "/shot.1.jpg"), QFileInfo(folder + "/shot.2.jpg"),
                                  QFileInfo(other + "/shot.3.jpg"), QFileInfo(folder + "/shot.4.jpg")};

    removeFolderFiles(folder, frames);
    EXPECT_FALSE(QFileInfo::exists(folder + "/shot.1.jpg"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/shot.2.jpg"));
    EXPECT_FALSE(QFileInfo(folder + "/shot.4.jpg").isSymLink());
    EXPECT_EQ(readFile(other + "/target.jpg"), "target");
    EXPECT_EQ(readFile(other + "/shot.3.jpg"), "3");
    EXPECT_EQ(readFile(folder + "/notes.txt"), "mine");
    EXPECT_TRUE(QFileInfo::exists(folder)) << "a folder with the user's file in it stays";

    // With the last file gone, even an empty list of frames lets the folder be removed.
    QFile::remove(folder + "/notes.txt");
    removeFolderFiles(folder, {});
    EXPECT_FALSE(QFileInfo::exists(folder)) << "an empty folder goes";
    // An empty folder path does nothing, although the list still names an existing file.
    removeFolderFiles(QString(), frames);
    EXPECT_TRUE(QFileInfo::exists(other + "/shot.3.jpg"));
}

// ffprobe's view of a finished video: container, codec and frame count.
QString probe(const QString& video)
{
    QProcess ffprobe;
    // -count_frames makes ffprobe decode the stream and count, so the number does not rest on what
    // the file's header claims. nw=1 drops the section markers and leaves plain key=value lines.
    ffprobe.start("ffprobe",
                  {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                   "format=format_name:stream=codec_name,nb_read_frames", "-of", "default=nw=1", video});
    // The text stands in for the output, so a timeout fails the caller's comparison and says why.
    if (!ffprobe.waitForFinished(TestWaits::kProgramEndMs))
        return "ffprobe did not finish";
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

TEST_F(VideoEncodingTest, RealEncoderTurnsTenFramesIntoEachFormat)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
        QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    QFile::remove(appFolder + "/ffmpeg");
    for (int i = 0; i < 10; ++i) {
        QImage frame(64, 48, QImage::Format_RGB32);
        frame.fill(qRgb(25 * i, 255 - 25 * i, 128));
        // The numbers run from 0005 to 0014, so the sequence neither starts at 0 nor keeps one
        // count of significant digits.
        ASSERT_TRUE(frame.save(framesFolder + QString("/frame.%1.png").arg(i + 5, 4, 10, QChar('0'))));
    }
    struct Case {
        int format;
        const char* video;
        const char* container;
        const char* codec;
    };
    // The container column is ffprobe's name for the reader, which mp4 and mov share, so those two
    // rows differ only in codec. The encoder called flv is reported as flv1.
    const Case cases[] = {
        {0, "a.avi", "avi", "mpeg4"},
        {1, "b.avi", "avi", "rawvideo"},
        {2, "c.mp4", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4"},
        {3, "d.mov", "mov,mp4,m4a,3gp,3g2,mj2", "qtrle"},
        {4, "e.flv", "flv", "flv1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video);
        const Prepared p = prepare("frame.%04d.png", c.video, 25, c.format);
        ASSERT_EQ(p.result, EncodeReady) << p.error.toStdString();
        ASSERT_EQ(p.frames.size(), 10);
        QProcess encoder;
        // The arguments name the frames and the video without a folder, so the encoder has to run
        // inside the work folder.
        encoder.setWorkingDirectory(p.tempDir.absolutePath());
        // The extra options go in front because p.args ends with the output name.
        encoder.start(p.program, QStringList{"-loglevel", "error"} + p.args);
        ASSERT_TRUE(encoder.waitForFinished(120000));
        ASSERT_EQ(encoder.exitCode(), 0) << encoder.readAllStandardError().toStdString();
        // ffprobe prints the stream's entries before those of the format, so the lines stand in
        // that order and not in that of the request.
        const QString expected =
            QString("codec_name=%1\nnb_read_frames=10\nformat_name=%2").arg(c.codec, c.container);
        EXPECT_EQ(probe(p.tempDir.filePath(p.tempVideoName)), expected);
        // Even an empty list clears the copies and the video, which is what lets the folder itself
        // go.
        removeFileList({}, p.tempDir.absolutePath());
        EXPECT_FALSE(p.tempDir.exists());
    }
    // The originals stay until the caller removes them.
    EXPECT_EQ(QDir(framesFolder).entryList(QDir::Files).size(), 10);
}

} // namespace
