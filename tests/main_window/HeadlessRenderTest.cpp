// The program's command-line render, run as a child process on job scenes made here.
#include "PyFtpServer.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_child_renderer.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_scene_writer.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <set>

#include <sched.h>

#include <gtest/gtest.h>

#include <zlib.h>

namespace
{

class HeadlessRender : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(scratch.isValid()); }

    // A job scene: the test box scene at a small size, keeping its own outputs, with its image
    // declared at `image` (of the given type and data) and its output folder `folder` (both
    // relative to the scratch folder).
    QString writeJobScene(const QString& name, const QString& folder, const QString& image,
                          const QString& type = QStringLiteral("png"),
                          const QString& data = QStringLiteral("rgb"))
    {
        QFile box(QStringLiteral(VISTREL_TEST_DATA "/box.bip"));
        EXPECT_TRUE(box.open(QIODevice::ReadOnly));
        QByteArray text = box.readAll();
        text.replace(
            "  \"render_width\" int 640\n  \"render_height\" int 480\n",
            "  \"render_width\" int 32\n  \"render_height\" int 24\n  \"render_samples\" int 1\n"
            "  \"render_output_type\" int 5\n  \"render_standalone\" int 1\n  \"render_folder\" string \"" +
                folder.toUtf8() + "\"\n");
        text += "output \"" + image.toUtf8() + "\" \"" + type.toUtf8() + "\" \"" + data.toUtf8() + "\"\n";
        const QString path = scratch.filePath(name);
        QFile job(path);
        EXPECT_TRUE(job.open(QIODevice::WriteOnly));
        job.write(text);
        return path;
    }

    struct Run {
        int exitCode = -1;
        QString errors;
        QString output;
    };

    // Runs the program in the scratch folder, with its configuration and logs in there too and
    // no display; standard input is closed, so nothing may wait for it.
    Run run(const QStringList& arguments, const QString& platform = {},
            const QString& program = QStringLiteral(VISTREL_PROGRAM))
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (withResources)
            environment.insert(QStringLiteral("VISTREL5"), scratch.filePath(QStringLiteral("resources")));
        else
            environment.remove(QStringLiteral("VISTREL5"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), scratch.filePath(QStringLiteral("data")));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(scratch.path());
        process.start(program, arguments);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(240000)) << "the program did not end";
        Run result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.errors = QString::fromUtf8(process.readAllStandardError());
        result.output = QString::fromUtf8(process.readAllStandardOutput());
        return result;
    }

    // The test box scene saved by the program's own scene writer (as File › Save writes it),
    // with the still's settings of `still` as the render dialog leaves them in the record.
    QString saveScene(const QString& name, const VRender_parm& still)
    {
        tvkRT_local_api api;
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        EXPECT_EQ(api.init(&parm), 0);
        EXPECT_EQ(api.load_scene(VISTREL_TEST_DATA "/box.bip"), 0);
        EXPECT_EQ(api.setup_scene(true), 0);
        EXPECT_TRUE(api.set_render_parm(&still));
        const QString path = scratch.filePath(name);
        EXPECT_TRUE(tvkRT_write_scene(*api.context(), api.scene(), path.toUtf8().constData()));
        api.exit();
        return path;
    }

    // A small still: 40 x 30, one sample, PNG.
    static VRender_parm smallStill()
    {
        VRender_parm still;
        still.width = 40;
        still.height = 30;
        still.samples = 1;
        still.output_type = VRENDER_PNG;
        return still;
    }

    // The Renderings folder the program offers with the scratch resources.
    QString renderingsFolder() const
    {
        return scratch.filePath(QStringLiteral("resources/Vistrel 5/Renderings"));
    }

    // The files directly in a folder, sorted by their bytes.
    static QStringList filesIn(const QString& folder)
    {
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.sort();
        return names;
    }

    QTemporaryDir scratch;
    // Whether the run is pointed at a resource folder (VISTREL5) in the scratch folder.
    bool withResources = true;
};

} // namespace

TEST_F(HeadlessRender, ServerWritesTheDeclaredImageIntoAFolderItMakes)
{
    const QString scene = writeJobScene(QStringLiteral("job.bip"), QStringLiteral("renders/new"),
                                        QStringLiteral("renders/new/box.png"));
    const Run result = run({QStringLiteral("-server"), scene});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QImage image(scratch.filePath(QStringLiteral("renders/new/box.png")));
    ASSERT_FALSE(image.isNull()) << result.errors.toStdString();
    EXPECT_EQ(image.width(), 32);
    EXPECT_EQ(image.height(), 24);
    EXPECT_TRUE(QFile::exists(scene)) << "kept without -remove";
}

TEST_F(HeadlessRender, RenderRemovesItsJobSceneAfterSuccess)
{
    QDir(scratch.path()).mkpath(QStringLiteral("out"));
    const QString scene =
        writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QStringLiteral("out/render.png"));
    const Run result = run({QStringLiteral("-render"), QStringLiteral("-remove"), scene});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_FALSE(QImage(scratch.filePath(QStringLiteral("out/render.png"))).isNull());
    EXPECT_FALSE(QFile::exists(scene));
}

// "-frames" renders the given frames of the job's animation and no others; a range that is no
// range, or a job without an animation, ends the program with a message and renders nothing.
TEST_F(HeadlessRender, FramesOptionRendersOnlyTheGivenFramesOfAnAnimation)
{
    const QString scene = writeJobScene(QStringLiteral("anim.bip"), QStringLiteral("anim"),
                                        QStringLiteral("anim/frame.%d.png"));
    QFile file(scene);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    const QByteArray folder = "\"render_folder\" string \"anim\"\n";
    ASSERT_TRUE(text.contains(folder));
    text.replace(folder,
                 folder + "  \"animation_rendering\" int 1\n  \"animation_begin_time\" float 0\n"
                          "  \"animation_end_time\" float 1\n  \"animation_number_of_frames\" int 6\n"
                          "  \"animation_first_frame\" int 0\n  \"animation_last_frame\" int 5\n"
                          "  \"animation_filenames\" string \"frame.%d.png\"\n  \"frames_output\" int 1\n");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    const Run result =
        run({QStringLiteral("-server"), QStringLiteral("-frames"), QStringLiteral("2:3"), scene});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QStringList written =
        QDir(scratch.filePath(QStringLiteral("anim"))).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written, (QStringList{QStringLiteral("frame.2.png"), QStringLiteral("frame.3.png")}))
        << result.errors.toStdString();
    for (const QString& name : written)
        EXPECT_EQ(QImage(scratch.filePath(QStringLiteral("anim/") + name)).size(), QSize(32, 24));

    const QString still =
        writeJobScene(QStringLiteral("still.bip"), QStringLiteral("still"), QStringLiteral("still/box.png"));
    const struct {
        QStringList arguments;
        int exitCode;
        const char* message;
    } refused[] = {
        {{"-server", "-frames", "3:2", scene},
         1,
         "-frames needs FIRST:LAST with 0 <= FIRST <= LAST, not \"3:2\""},
        {{"-server", "-frames", "-1:2", scene}, 1, "-frames needs FIRST:LAST with 0 <= FIRST <= LAST"},
        {{"-server", "-frames", "0:1", still}, 255, "-frames needs a scene that renders an animation"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Run failed = run(c.arguments);
        EXPECT_EQ(failed.exitCode, c.exitCode) << failed.errors.toStdString();
        EXPECT_TRUE(failed.errors.contains(QLatin1String(c.message))) << failed.errors.toStdString();
    }
    EXPECT_EQ(QDir(scratch.filePath(QStringLiteral("anim"))).entryList(QDir::Files).size(), 2);
    EXPECT_FALSE(QFile::exists(scratch.filePath(QStringLiteral("still/box.png"))));
}

// The showroom job with photon mapping in its options: the headless render says it traces
// photons, traces them from the job's light item, renders with them and writes its image; the
// photons' light is the light the render without them has (the same key light, once).
TEST_F(HeadlessRender, ServerRendersAJobsPhotonsFromItsLightItems)
{
    QFile sample(QStringLiteral(VISTREL_SAMPLES "/showroom_job.bip"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray original = sample.readAll();
    ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("samples")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VISTREL_SAMPLES "/studio.hdr"),
                            scratch.filePath(QStringLiteral("samples/studio.hdr"))));
    const QByteArray size =
        "\"render_width\" int 640\n  \"render_height\" int 360\n  \"render_samples\" int 64";
    const QByteArray options = "options {\n  \"trace level\" int 8\n";
    ASSERT_TRUE(original.contains(size) && original.contains(options));
    double means[2] = {0.0, 0.0};
    for (const bool photons : {false, true}) {
        SCOPED_TRACE(photons ? "photons" : "without");
        QByteArray job = original;
        job.replace(size, "\"render_width\" int 48\n  \"render_height\" int 27\n  \"render_samples\" int 32");
        if (photons)
            job.replace(options, options +
                                     "  \"photons\" bool 1\n  \"photon gi\" bool 1\n  \"caustics\" bool 1\n"
                                     "  \"global photons\" int 20000\n  \"caustic photons\" int 10000\n"
                                     "  \"photon emission limit\" int 20000\n");
        const QString path = scratch.filePath(QStringLiteral("job.bip"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(job);
        file.close();
        QFile::remove(scratch.filePath(QStringLiteral("out/showroom_job.png")));
        const Run result = run({QStringLiteral("-server"), path});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        const QString log = result.errors + result.output;
        EXPECT_EQ(log.contains(QStringLiteral("Begin photon tracing")), photons) << log.toStdString();
        EXPECT_EQ(log.contains(QStringLiteral("photons from \"Key Light\" to get 20000 global photons")),
                  photons)
            << log.toStdString();
        const QImage image(scratch.filePath(QStringLiteral("out/showroom_job.png")));
        ASSERT_FALSE(image.isNull()) << log.toStdString();
        ASSERT_EQ(image.width(), 48);
        double sum = 0.0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qGreen(image.pixel(x, y));
        means[photons] = sum / (image.width() * image.height());
    }
    EXPECT_NEAR(means[1], means[0], 0.03 * means[0]) << "the key light counted once";
}

// A job renders at the depth it carries ("trace level", the render's ray bounces as the program
// writes them into every job). The job: a closed room whose six walls each emit radiance 1 and
// reflect half the light diffusely, seen from inside; every pixel is 1 + 1/2 + 1/4 + ... = 2 at
// full depth, and short of it by the bounces a shallow depth leaves out (every job rendered at
// depth 6 before: 1.98 whatever it carried).
TEST_F(HeadlessRender, ServerRendersAJobAtTheDepthItCarries)
{
    struct Wall {
        const char* name;
        const char* corners;
    };
    const Wall walls[] = {
        {"Floor", "-2 0 -2  -2 0 2  2 0 2  2 0 -2"},  {"Ceiling", "-2 3 -2  2 3 -2  2 3 2  -2 3 2"},
        {"Back", "-2 0 2  -2 3 2  2 3 2  2 0 2"},     {"Front", "-2 0 -2  2 0 -2  2 3 -2  -2 3 -2"},
        {"Left", "-2 0 -2  -2 3 -2  -2 3 2  -2 0 2"}, {"Right", "2 0 -2  2 0 2  2 3 2  2 3 -2"}};
    auto job = [&](int depth) {
        QByteArray text = "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n\n"
                          "module \"tvkrtopt.so\" {\n  \"render_width\" int 24\n  \"render_height\" int 16\n"
                          "  \"render_samples\" int 16\n  \"render_folder\" string \"out\"\n"
                          "  \"render_output_type\" int 2\n  \"render_standalone\" int 1\n}\n"
                          "options {\n  \"trace level\" int " +
                          QByteArray::number(depth) +
                          "\n}\ncamera \"active\" {\n  \"position\" vector 0 1.5 -1.8\n"
                          "  \"direction\" vector 0 -0.1 1\n  \"up\" vector 0 1 0\n  \"fov\" float 75\n}\n"
                          "group \"Scene\" {\n";
        int id = 1;
        for (const Wall& wall : walls)
            text +=
                QByteArray("  object \"") + wall.name + "\" {\n    geometry \"triangles\" {\n" +
                "      \"vertices\" point[] { " + wall.corners +
                " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + wall.name +
                "\" {\n      shader \"tvk_general\" { \"diffuse\" color 0.5 0.5 0.5 \"specular\" color 0 0 0 "
                "\"emission\" color 1 1 1 \"emission_intensity\" float 1 }\n      id " +
                QByteArray::number(id++) + "\n    }\n  }\n";
        text += "}\noutput \"out/room.exr\" \"exr\" \"rgb\"\n// End Vistrel\n";
        return text;
    };
    auto render = [&](int depth) {
        const QString path = scratch.filePath(QStringLiteral("room.bip"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(job(depth));
        file.close();
        const QString image = scratch.filePath(QStringLiteral("out/room.exr"));
        QFile::remove(image);
        const Run result = run({QStringLiteral("-server"), path});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        const auto read = tvk_image_read(image.toUtf8().constData());
        if (!read || read->pixel_type != 3 || read->width != 24 || read->height != 16) {
            ADD_FAILURE() << "no 24 x 16 float image at depth " << depth;
            return 0.0;
        }
        const auto* pixels = static_cast<const float*>(read->pixels());
        double sum = 0.0;
        for (int i = 0; i < 24 * 16; ++i)
            sum += pixels[size_t(i) * read->channels + 1];
        return sum / (24 * 16);
    };
    // Depth D keeps the emission and D bounces: 1 + 1/2 + ... + 1/2^D.
    const double shallow = render(2), deep = render(16);
    EXPECT_NEAR(shallow, 1.75, 0.01) << "depth 2: the walls' light and two bounces of it";
    EXPECT_NEAR(deep, 2.0, 0.01) << "depth 16: every bounce that counts";
}

TEST_F(HeadlessRender, MissingSceneFailsWithTheMessageAndStatus255)
{
    const Run result = run({QStringLiteral("-server"), QStringLiteral("nope.bip")});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("Error: Failed reading input file \"nope.bip\". Please "
                                                      "contact Tarvik support")))
        << result.errors.toStdString();
}

TEST_F(HeadlessRender, BrokenSceneIsKeptEvenWithRemove)
{
    const QString scene = scratch.filePath(QStringLiteral("broken.bip"));
    QFile file(scene);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("//---tarvik:tsk:7---\nobject \"a\" { geometry \"triangles\" { \"vertices\" point[] { 1 2 ");
    file.close();
    for (const char* mode : {"-server", "-render"}) {
        const Run result = run({QLatin1String(mode), QStringLiteral("-remove"), scene});
        EXPECT_EQ(result.exitCode, 255) << mode;
        EXPECT_TRUE(QFile::exists(scene)) << mode;
    }
}

TEST_F(HeadlessRender, AnImageThatCannotBeWrittenFailsTheRenderAndKeepsTheJob)
{
    // A file where the image's folder should be, and a folder where the image should be.
    QFile blocker(scratch.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("out/taken.png")));
    const struct {
        const char* image;
        const char* type;
        const char* data;
        const char* message;
    } cases[] = {
        {"blocker/box.png", "png", "rgb", "Cannot write image \"blocker/box.png\": Not a directory"},
        {"out/taken.png", "png", "rgb", "Cannot write image \"out/taken.png\": Is a directory"},
        // The job's one output cannot be opened: nothing would be written.
        {"out/box.bmp", "bmp", "rgb", "None of the scene's outputs could be opened"},
        {"out/box.png", "png", "xyz", "None of the scene's outputs could be opened"},
    };
    for (const auto& c : cases)
        for (const char* mode : {"-server", "-render"}) {
            SCOPED_TRACE(std::string(c.image) + " " + c.type + " " + c.data + " " + mode);
            const QString scene =
                writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QLatin1String(c.image),
                              QLatin1String(c.type), QLatin1String(c.data));
            const Run result = run({QLatin1String(mode), QStringLiteral("-remove"), scene});
            EXPECT_EQ(result.exitCode, 255) << result.errors.toStdString();
            EXPECT_TRUE(result.errors.contains(QLatin1String(c.message))) << result.errors.toStdString();
            EXPECT_TRUE(QFile::exists(scene)) << "the job scene was removed after a failed render";
        }
}

// An image far beyond any machine's memory (6.4 PB, more than the address space): its files
// cannot be kept, so the job fails at once instead of rendering for nothing.
TEST_F(HeadlessRender, AJobImageTooLargeForMemoryFailsAtOnce)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The program is built with the same sanitizers, whose operator new ends it on such a request.
    GTEST_SKIP() << "the sanitizers end the program on a request this large";
#endif
    const QString scene =
        writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QStringLiteral("out/huge.png"));
    QFile file(scene);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    const QByteArray small = "\"render_width\" int 32\n  \"render_height\" int 24\n";
    ASSERT_TRUE(text.contains(small));
    text.replace(small, "\"render_width\" int 2000000000\n  \"render_height\" int 200000\n");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    const Run result = run({QStringLiteral("-server"), QStringLiteral("-remove"), scene});
    EXPECT_EQ(result.exitCode, 255) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(QStringLiteral("Not enough memory for a 2000000000 x 200000 image")))
        << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(QStringLiteral("None of the scene's outputs could be opened")))
        << result.errors.toStdString();
    EXPECT_TRUE(QFile::exists(scene));
}

// A camera number that is not finite is refused where the scene is read: the job ends with the
// reason and a failing status, and nothing is rendered.
TEST_F(HeadlessRender, AJobWhoseCameraIsNotFiniteFailsWithTheReason)
{
    const struct {
        QByteArray from, to, parameter;
    } cases[] = {
        {"\"position\" vector 0 1.5 -5", "\"position\" vector nan 1.2 -3", "position"},
        {"\"fov\" float 45", "\"fov\" float nan", "fov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to.constData());
        const QString scene =
            writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QStringLiteral("out/camera.png"));
        QFile file(scene);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        ASSERT_TRUE(text.contains(c.from));
        text.replace(c.from, c.to);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();

        const Run result = run({QStringLiteral("-server"), scene});
        EXPECT_EQ(result.exitCode, 255) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.contains(QStringLiteral("Camera \"active\": \"%1\" is not a finite number")
                                               .arg(QString::fromLatin1(c.parameter))))
            << result.errors.toStdString();
        EXPECT_FALSE(QFile::exists(scratch.filePath(QStringLiteral("out/camera.png"))));
    }
}

namespace
{

QByteArray bigEndian(quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

void writeChunk(QFile& file, const QByteArray& type, const QByteArray& data)
{
    file.write(bigEndian(quint32(data.size())) + type + data);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.constData()), uInt(type.size()));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size()));
    file.write(bigEndian(quint32(crc)));
}

// A valid black 8-bit RGB PNG of width x height, its rows deflated as they are made: a few
// megabytes on disk whatever the size.
bool writeBlackPng(const QString& path, int width, int height)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("\x89PNG\r\n\x1a\n", 8);
    writeChunk(file, "IHDR",
               bigEndian(quint32(width)) + bigEndian(quint32(height)) + QByteArray("\x08\x02\0\0\0", 5));
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK)
        return false;
    const QByteArray row(1 + 3 * width, '\0'); // filter byte "none", then black pixels
    QByteArray out(1 << 20, '\0');
    for (int y = 0; y < height; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        stream.avail_in = uInt(row.size());
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            if (const int made = out.size() - int(stream.avail_out); made > 0)
                writeChunk(file, "IDAT", out.left(made));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && stream.avail_in > 0));
    }
    deflateEnd(&stream);
    writeChunk(file, "IEND", {});
    return true;
}

} // namespace

// A picture too large to render (a valid 20000 x 20000 PNG) is refused as too large when its
// header is read, and the job renders on without it, as without any picture that cannot be read.
TEST_F(HeadlessRender, AnEnvironmentPictureTooLargeToRenderIsRefusedAndTheJobRendersWithoutIt)
{
    const QString picture = scratch.filePath(QStringLiteral("huge.png"));
    ASSERT_TRUE(writeBlackPng(picture, 20000, 20000));
    EXPECT_LT(QFileInfo(picture).size(), 4 << 20);
    const QString scene =
        writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QStringLiteral("out/env.png"));
    QFile file(scene);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    ASSERT_TRUE(text.contains("\"environment\" string \"studio.hdr\""));
    text.replace("\"environment\" string \"studio.hdr\"",
                 "\"environment\" string \"" + picture.toUtf8() + "\"");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();

    const Run result = run({QStringLiteral("-server"), scene});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(QStringLiteral("image too large (20000 x 20000 pixels")))
        << result.errors.toStdString();
    const QImage image(scratch.filePath(QStringLiteral("out/env.png")));
    EXPECT_EQ(image.size(), QSize(32, 24));
}

// A job scene the program did not write itself (no "-remove") writes only inside its render
// folder; an absolute or climbing path is refused before anything is rendered or created.
TEST_F(HeadlessRender, JobsFromElsewhereStayInTheirRenderFolder)
{
    const QString victim = scratch.filePath(QStringLiteral("victim.png"));
    const QString outsideFolder = scratch.filePath(QStringLiteral("made/anywhere"));
    const QString climbing =
        QStringLiteral("../") + QFileInfo(scratch.path()).fileName() + QStringLiteral("/made");
    const struct {
        QString folder;
        QString image;
        const char* refused;
    } cases[] = {
        {QStringLiteral("out"), victim, "output"},
        {QStringLiteral("out"), QStringLiteral("out/../victim.png"), "output"},
        {QStringLiteral("out"), QStringLiteral("elsewhere/box.png"), "output"},
        {outsideFolder, outsideFolder + QStringLiteral("/box.png"), "render folder"},
        // Climbing out and back in: still refused (it names a folder of its choosing).
        {climbing, climbing + QStringLiteral("/box.png"), "render folder"},
    };
    for (const auto& c : cases)
        for (const char* mode : {"-server", "-render"}) {
            SCOPED_TRACE(c.image.toStdString() + " " + mode);
            QFile original(victim);
            ASSERT_TRUE(original.open(QIODevice::WriteOnly));
            original.write("keep me");
            original.close();
            const QString scene = writeJobScene(QStringLiteral("job.bip"), c.folder, c.image);
            const Run result = run({QLatin1String(mode), scene});
            EXPECT_EQ(result.exitCode, 255) << result.errors.toStdString();
            const QString expected = QStringLiteral("Error: The job's %1 \"").arg(QLatin1String(c.refused));
            EXPECT_TRUE(result.errors.contains(expected)) << result.errors.toStdString();
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            EXPECT_EQ(original.readAll(), QByteArray("keep me"));
            original.close();
            EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("made")))) << "a folder was made";
            EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("elsewhere"))));
        }

    // The program's own job (with "-remove") keeps the path it was given.
    const QString own = writeJobScene(QStringLiteral("own.bip"), scratch.filePath(QStringLiteral("own")),
                                      scratch.filePath(QStringLiteral("own/box.png")));
    const Run result = run({QStringLiteral("-server"), QStringLiteral("-remove"), own});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_FALSE(QImage(scratch.filePath(QStringLiteral("own/box.png"))).isNull());
}

// A folder the user chose for the job (the network queue passes the one the render dialog
// named) holds the job as the Renderings folder does: the job renders into it and below it,
// and still writes nowhere else.
TEST_F(HeadlessRender, TheFolderTheUserChoseHoldsTheJob)
{
    const QString chosen = scratch.filePath(QStringLiteral("my renders"));
    const QString victim = scratch.filePath(QStringLiteral("victim.png"));
    const struct {
        const char* what;
        QString folder;
        QString image;
        bool rendered;
    } cases[] = {
        {"the chosen folder", chosen, chosen + QStringLiteral("/box.png"), true},
        {"a folder below it", chosen + QStringLiteral("/shots"), chosen + QStringLiteral("/shots/box.png"),
         true},
        {"an image outside it", chosen, victim, false},
        {"a folder beside it", chosen + QStringLiteral("2"), chosen + QStringLiteral("2/box.png"), false},
        {"climbing out of it", chosen + QStringLiteral("/../elsewhere"),
         chosen + QStringLiteral("/../elsewhere/box.png"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile original(victim);
        ASSERT_TRUE(original.open(QIODevice::WriteOnly));
        original.write("keep me");
        original.close();
        const QString scene = writeJobScene(QStringLiteral("job.bip"), c.folder, c.image);
        const Run result = run({QStringLiteral("-server"), QStringLiteral("-renderfolder"), chosen, scene});
        if (c.rendered) {
            EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
            EXPECT_EQ(QImage(c.image).size(), QSize(32, 24));
        } else {
            EXPECT_EQ(result.exitCode, 255) << result.errors.toStdString();
            EXPECT_TRUE(result.errors.contains(QStringLiteral("Error: The job's ")))
                << result.errors.toStdString();
            EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("my renders2"))));
            EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("elsewhere"))));
        }
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), QByteArray("keep me"));
        original.close();
    }
    // Without the folder given, the same job is refused: it names a folder of its own choosing.
    const QString scene =
        writeJobScene(QStringLiteral("job.bip"), chosen, chosen + QStringLiteral("/again.png"));
    const Run refused = run({QStringLiteral("-server"), scene});
    EXPECT_EQ(refused.exitCode, 255) << refused.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(chosen + QStringLiteral("/again.png")));
}

// The program's own scenes name the configured Renderings folder by its absolute path: that
// folder and those below it are the scene's to write in; elsewhere the refusal says what to use.
TEST_F(HeadlessRender, ScenesMayRenderIntoTheRenderingsFolder)
{
    const QString renderings = scratch.filePath(QStringLiteral("resources/Vistrel 5/Renderings"));
    ASSERT_TRUE(QDir().mkpath(renderings));
    const QString inside = renderings + QStringLiteral("/shots");
    const QString scene =
        writeJobScene(QStringLiteral("saved.bip"), inside, inside + QStringLiteral("/box.png"));
    const Run result = run({QStringLiteral("-server"), scene});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(QImage(inside + QStringLiteral("/box.png")).size(), QSize(32, 24));

    // Beside the Renderings folder (its name a prefix of this one) is not inside it.
    const QString beside = renderings + QStringLiteral("2");
    const QString outside =
        writeJobScene(QStringLiteral("beside.bip"), beside, beside + QStringLiteral("/box.png"));
    const Run refused = run({QStringLiteral("-server"), outside});
    EXPECT_EQ(refused.exitCode, 255) << refused.errors.toStdString();
    EXPECT_TRUE(
        refused.errors.contains(QStringLiteral("inside the Renderings folder \"%1\"").arg(renderings)))
        << refused.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(beside));
}

// A scene saved by the program renders, as saved, what the window would render: the still under
// the name typed, at the size typed, its passes beside it, all in the scene's render folder;
// nothing lands in the folder the program runs in.
TEST_F(HeadlessRender, ASavedSceneRendersItsStillAndPassesIntoItsRenderFolder)
{
    const QString folder = renderingsFolder() + QStringLiteral("/shots");
    VRender_parm still = smallStill();
    still.render_folder = folder.toStdString();
    still.file_name = "typed.png";
    still.file_name_typed = true;
    still.pass_depth = true;
    still.pass_clown = true;
    const QString scene = saveScene(QStringLiteral("saved.bip"), still);
    const QStringList before = filesIn(scratch.path());

    for (const char* mode : {"-server", "-render"}) {
        SCOPED_TRACE(mode);
        QDir(folder).removeRecursively();
        const Run result = run({QLatin1String(mode), scene});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_EQ(filesIn(folder),
                  (QStringList{QStringLiteral("typed.png"), QStringLiteral("typed_clown.png"),
                               QStringLiteral("typed_depth.exr")}))
            << result.errors.toStdString();
        EXPECT_EQ(QImage(folder + QStringLiteral("/typed.png")).size(), QSize(40, 30));
        EXPECT_EQ(QImage(folder + QStringLiteral("/typed_clown.png")).size(), QSize(40, 30));
        EXPECT_EQ(filesIn(scratch.path()), before) << "files written where the program runs";
        // Without a window nothing is said of a window output.
        if (QLatin1String(mode) != QLatin1String("-server"))
            continue;
        for (const char* said : {"qtgui", "Cannot initialize output driver", "unknown type"}) {
            EXPECT_FALSE(result.output.contains(QLatin1String(said)) ||
                         result.errors.contains(QLatin1String(said)))
                << said << "\n"
                << result.output.toStdString() << result.errors.toStdString();
        }
    }

    // The scene file keeps what was typed: read back by the render API, as the window reads it.
    tvkRT_local_api api;
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    ASSERT_EQ(api.init(&parm), 0);
    ASSERT_EQ(api.load_scene(scene.toUtf8().constData()), 0);
    VRender_parm read;
    ASSERT_TRUE(api.get_render_parm(&read));
    api.exit();
    EXPECT_EQ(read.file_name, "typed.png");
    EXPECT_TRUE(read.file_name_typed);
    EXPECT_EQ(read.render_folder, folder.toStdString());
    EXPECT_EQ(read.width, 40);
    EXPECT_EQ(read.height, 30);
    EXPECT_TRUE(read.pass_depth && read.pass_clown && !read.pass_normals);
}

// A scene saved before the render dialog was ever opened names neither folder nor file: it
// renders into the Renderings folder under the name the dialog would propose, "<scene>.<n>"
// with the format's extension, n the first image number from the current one not yet taken there.
TEST_F(HeadlessRender, ASavedSceneWithoutAnOutputNameGetsTheNameTheDialogWouldPropose)
{
    const QString scene = saveScene(QStringLiteral("nameless.bip"), smallStill());
    ASSERT_TRUE(QDir().mkpath(renderingsFolder()));
    const Run first = run({QStringLiteral("-server"), scene});
    EXPECT_EQ(first.exitCode, 0) << first.errors.toStdString();
    EXPECT_EQ(filesIn(renderingsFolder()), QStringList{QStringLiteral("nameless.0.png")})
        << first.errors.toStdString();
    EXPECT_EQ(QImage(renderingsFolder() + QStringLiteral("/nameless.0.png")).size(), QSize(40, 30));

    // Again: the first image stays, the second takes the next number.
    const Run second = run({QStringLiteral("-server"), scene});
    EXPECT_EQ(second.exitCode, 0) << second.errors.toStdString();
    EXPECT_EQ(filesIn(renderingsFolder()),
              (QStringList{QStringLiteral("nameless.0.png"), QStringLiteral("nameless.1.png")}));
}

// A scene whose render would write no file at all ends with a message and a failing status,
// without rendering.
TEST_F(HeadlessRender, ASavedSceneThatWritesNoFileFails)
{
    VRender_parm still = smallStill();
    still.output_type = 4; // a format without an image file
    still.render_folder = "out";
    still.file_name = "none.png";
    const QString scene = saveScene(QStringLiteral("nofile.bip"), still);
    for (const char* mode : {"-server", "-render"}) {
        SCOPED_TRACE(mode);
        const Run result = run({QLatin1String(mode), scene});
        EXPECT_EQ(result.exitCode, 255) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.contains(QStringLiteral("names no image file to write")))
            << result.errors.toStdString();
        EXPECT_FALSE(result.errors.contains(QStringLiteral("rendering thread")) ||
                     result.output.contains(QStringLiteral("rendering thread")))
            << "it rendered";
    }
}

// "-T N" is the number of threads the render runs; without it the render runs one thread per
// processor the process may use (its CPU affinity), not one per processor of the machine.
TEST_F(HeadlessRender, TheRenderRunsTheThreadsAskedForOrThoseTheProcessMayUse)
{
    const QString scene =
        writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QStringLiteral("out/t.png"));
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int processor = 0;
    while (processor < CPU_SETSIZE && !CPU_ISSET(processor, &allowed))
        ++processor;
    ASSERT_LT(processor, CPU_SETSIZE);
    const struct {
        QStringList arguments;
        QString line;
    } cases[] = {
        {{QStringLiteral("-T"), QStringLiteral("2"), QStringLiteral("-server"), scene},
         QStringLiteral("Starting 2 rendering threads")},
        {{QStringLiteral("-threads"), QStringLiteral("3"), QStringLiteral("-server"), scene},
         QStringLiteral("Starting 3 rendering threads")},
        {{QStringLiteral("-c"), QString::number(processor), QStringLiteral(VISTREL_PROGRAM),
          QStringLiteral("-server"), scene},
         QStringLiteral("Starting 1 rendering thread\n")},
    };
    // The help says so: -T is the render's thread count with -render or -server, not only the view's.
    const Run help = run({QStringLiteral("--help")});
    const qsizetype option = help.output.indexOf(QStringLiteral("-T, -threads"));
    ASSERT_GE(option, 0) << help.output.toStdString();
    const QString described = help.output.mid(option).section(QStringLiteral("\n  -"), 0, 0);
    EXPECT_TRUE(described.contains(QStringLiteral("-server"))) << described.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const bool pinned = c.arguments.first() == QLatin1String("-c");
        const Run result = pinned ? run(c.arguments, {}, QStringLiteral("taskset")) : run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        EXPECT_TRUE(result.output.contains(c.line) || result.errors.contains(c.line))
            << result.output.toStdString() << result.errors.toStdString();
    }
}

TEST_F(HeadlessRender, HelpListsTheOptionsAndEndsWell)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const Run result = run({QLatin1String(option)});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        for (const char* listed : {"-render", "-server", "-remove", "-threads", "-import", "--help"})
            EXPECT_TRUE(result.output.contains(QLatin1String(listed))) << listed;
    }
}

// The exit codes the help text documents are the ones the program returns: each documented
// code is produced by running a case of its kind, and no other code is documented.
TEST_F(HeadlessRender, HelpDocumentsTheExitCodesTheProgramReturns)
{
    const Run help = run({QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains(QStringLiteral("VISTREL5")));
    EXPECT_TRUE(help.output.contains(QStringLiteral("Renderings")));
    EXPECT_TRUE(help.output.contains(QStringLiteral("Example:\n  VISTREL5=")));

    const qsizetype section = help.output.indexOf(QStringLiteral("Exit codes:\n"));
    ASSERT_GE(section, 0) << help.output.toStdString();
    std::set<int> documented;
    for (const QString& line : help.output.mid(section).split(QLatin1Char('\n')).mid(1)) {
        if (line.trimmed().isEmpty())
            break;
        bool isCode = false;
        const int code = line.trimmed().section(QLatin1Char(' '), 0, 0).toInt(&isCode);
        if (isCode)
            documented.insert(code);
    }

    const QString good =
        writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QStringLiteral("out/e.png"));
    const QString outside = writeJobScene(QStringLiteral("outside.bip"), QStringLiteral("../escape"),
                                          QStringLiteral("../escape/e.png"));
    const struct {
        QStringList arguments;
        int expected;
    } cases[] = {
        {{QStringLiteral("-server"), good}, 0},
        {{QStringLiteral("-frames"), QStringLiteral("5:2"), QStringLiteral("-server"), good}, 1},
        {{QStringLiteral("-bogus")}, 1},
        {{QStringLiteral("-server"), scratch.filePath(QStringLiteral("missing.bip"))}, 255},
        {{QStringLiteral("-server"), outside}, 255},
    };
    std::set<int> returned;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(QLatin1Char(' ')).toStdString());
        const Run result = run(each.arguments);
        EXPECT_EQ(result.exitCode, each.expected) << result.errors.toStdString();
        returned.insert(result.exitCode);
    }
    EXPECT_EQ(documented, returned) << help.output.toStdString();
}

// Without a display the window cannot open: the program says so and ends, instead of Qt
// aborting it.
TEST_F(HeadlessRender, WithoutADisplayTheWindowRoadEndsWithAMessage)
{
    const Run result = run({QStringLiteral("-bogus")});
    EXPECT_EQ(result.exitCode, 1) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(QStringLiteral("Unknown option: -bogus")))
        << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(QStringLiteral("no display"))) << result.errors.toStdString();
}

// "-T" with no number before "-server" leaves "-server" an option: a headless render.
TEST_F(HeadlessRender, ThreadsWithoutANumberBeforeServerStillRenders)
{
    const QString scene =
        writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QStringLiteral("out/t.png"));
    const Run result = run({QStringLiteral("-T"), QStringLiteral("-server"), scene});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_FALSE(QImage(scratch.filePath(QStringLiteral("out/t.png"))).isNull());
}

// Neither VISTREL5 nor an install record: the resources and the configuration go to the user's
// data folder (made on the first run), never into the folder the program was started in.
TEST_F(HeadlessRender, WithoutResourceFolderTheUsersDataFolderIsUsed)
{
    withResources = false;
    const QString scene =
        writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QStringLiteral("out/d.png"));
    const Run result = run({QStringLiteral("-server"), scene});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("Vistrel 5"))));
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath(QStringLiteral("data/Tarvik/Vistrel 5/vistrel5.xml"))));
    EXPECT_FALSE(result.errors.contains(QStringLiteral("for writing"))) << result.errors.toStdString();
}

TEST_F(HeadlessRender, TheCommandLineRenderDoesNotSaveTheConfigurationAtExit)
{
    const QString resources = scratch.filePath(QStringLiteral("resources/Vistrel 5"));
    ASSERT_TRUE(QDir().mkpath(resources));
    const QString file = resources + QStringLiteral("/vistrel5.xml");
    const QString scene =
        writeJobScene(QStringLiteral("job.bip"), QStringLiteral("out"), QStringLiteral("out/a.png"));
    // The first start writes the defaults.
    EXPECT_EQ(run({QStringLiteral("-server"), scene}).exitCode, 0);
    ASSERT_TRUE(QFile::exists(file));

    // A mark a save would drop: the command-line render keeps it. (The application road saves
    // at exit: the main window's tests show that.)
    auto marked = [&] {
        QFile xml(file);
        return xml.open(QIODevice::ReadOnly) && xml.readAll().contains("<!-- mark -->");
    };
    {
        QFile xml(file);
        ASSERT_TRUE(xml.open(QIODevice::Append));
        xml.write("<!-- mark -->\n");
    }
    EXPECT_EQ(run({QStringLiteral("-server"), scene}).exitCode, 0);
    EXPECT_TRUE(marked()) << "the command-line render saved the configuration";
}

namespace
{

std::vector<std::string> startedArguments;

bool recordStart(const std::vector<std::string>& arguments, bool)
{
    startedArguments = arguments;
    return true;
}

} // namespace

TEST_F(HeadlessRender, BackgroundJobRunsInTheProgramWhichWritesTheImageAndRemovesTheJob)
{
    // The application writes the job scene and would start this program on it; the start is
    // recorded and run here, so the test can wait for the child.
    startedArguments.clear();
    tvkRT_set_process_starter(&recordStart);
    tvkRT_set_child_program(VISTREL_PROGRAM);
    {
        tvkRT_local_api api;
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/box.bip"), 0);
        ASSERT_EQ(api.setup_scene(true), 0);
        tvkRT_context& context = *api.context();
        context.render_parm.width = 40;
        context.render_parm.height = 30;
        context.render_parm.samples = 1;
        context.output_format = VRENDER_PNG;
        context.output_path = scratch.filePath(QStringLiteral("background.png")).toStdString();
        const std::string job = scratch.filePath(QStringLiteral("job scene.bip")).toStdString();
        ASSERT_TRUE(tvkRT_write_job_scene(context, api.scene(), nullptr, job.c_str(), true));
        api.exit();
    }
    tvkRT_set_process_starter(nullptr);
    tvkRT_set_child_program("");
    ASSERT_GE(startedArguments.size(), 3u);
    EXPECT_EQ(startedArguments[0], VISTREL_PROGRAM);

    QStringList arguments;
    for (size_t i = 1; i < startedArguments.size(); ++i)
        arguments << QString::fromStdString(startedArguments[i]);
    const Run result = run(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QImage image(scratch.filePath(QStringLiteral("background.png")));
    ASSERT_FALSE(image.isNull()) << result.errors.toStdString();
    EXPECT_EQ(image.width(), 40);
    EXPECT_EQ(image.height(), 30);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(startedArguments.back()))) << "the job scene was kept";
}

namespace
{

// The turntable fixture copied into the scratch folder, its settings text edited by `edit`.
QString turntableScene(const QTemporaryDir& scratch, const std::function<void(QByteArray&)>& edit = {})
{
    QFile fixture(QStringLiteral(VISTREL_TEST_DATA "/turntable.bip"));
    EXPECT_TRUE(fixture.open(QIODevice::ReadOnly));
    QByteArray text = fixture.readAll();
    if (edit) {
        const int start = text.indexOf("\"vr_data\" string \"") + 18;
        const int end = text.indexOf('"', start);
        QByteArray xml = QByteArray::fromHex(text.mid(start, end - start));
        edit(xml);
        text.replace(start, end - start, xml.toHex());
    }
    const QString path = scratch.filePath(QStringLiteral("turntable.bip"));
    QFile scene(path);
    EXPECT_TRUE(scene.open(QIODevice::WriteOnly));
    scene.write(text);
    return path;
}

} // namespace

TEST_F(HeadlessRender, TurntableSceneRendersIntoAWebPageAndLeavesNoWorkFolder)
{
    const Run result = run({QStringLiteral("-server"), turntableScene(scratch)});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QDir web(scratch.filePath(QStringLiteral("web")));
    EXPECT_EQ(web.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("spin")});
    const QDir out(web.filePath(QStringLiteral("spin")));
    EXPECT_EQ(out.entryList(QDir::Files),
              (QStringList{QStringLiteral("instructions.html"), QStringLiteral("spin.html")}));
    const QDir frames(out.filePath(QStringLiteral("spin")));
    QStringList expected{QStringLiteral("files")};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column)
            expected << QStringLiteral("%1_%2.jpg").arg(row).arg(column);
    expected.sort();
    EXPECT_EQ(frames.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected)
        << result.errors.toStdString();
    for (const QString& name : frames.entryList({QStringLiteral("*.jpg")})) {
        const QImage frame(frames.filePath(name));
        EXPECT_EQ(frame.size(), QSize(24, 16)) << name.toStdString();
    }
    QFile page(out.filePath(QStringLiteral("spin.html")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    EXPECT_TRUE(html.contains("24, 16, values.backgroundColor,\n        6, 2, true, false,"))
        << html.constData();
    EXPECT_TRUE(QFile::exists(frames.filePath(QStringLiteral("files/VistrelVR.js"))));
    // The page writer's arithmetic is no news for the render's log.
    for (const char* debug : {"uindex", "vindex", "U INDEX", "V INDEX", "AZIMUTH"})
        EXPECT_FALSE(result.errors.contains(QLatin1String(debug)) ||
                     result.output.contains(QLatin1String(debug)))
            << debug << " in " << result.errors.toStdString();
}

TEST_F(HeadlessRender, TurntableOfAJobFromElsewhereStaysInItsFolder)
{
    const QString scene = turntableScene(scratch, [this](QByteArray& xml) {
        xml.replace("folder=\"web\"",
                    "folder=\"" + scratch.filePath(QStringLiteral("outside")).toUtf8() + "\"");
    });
    const Run result = run({QStringLiteral("-server"), scene});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_TRUE(result.errors.contains(QStringLiteral("turntable folder"))) << result.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath(QStringLiteral("outside"))));
}

// A turntable scene that names an FTP server is published once rendered: the server's copy of
// the output equals the output, under the scene's remote root.
TEST_F(HeadlessRender, TurntableSceneIsUploadedToTheFtpServerItNames)
{
    PyFtpServer server;
    ASSERT_TRUE(server.running()) << server.serverLog().toStdString();
    QDir(server.folder()).mkpath(QStringLiteral("www"));
    const QString scene = turntableScene(scratch, [&server](QByteArray& xml) {
        // An older scene: its password travels in the settings text.
        xml.replace("/>", QStringLiteral(" ftpHost=\"127.0.0.1\" ftpPort=\"%1\" ftpRemoteRoot=\"www\" "
                                         "ftpUsername=\"%2\" ftpPassword=\"%3\"/>")
                              .arg(server.port)
                              .arg(QLatin1String(PyFtpServer::kUser), QLatin1String(PyFtpServer::kPassword))
                              .toUtf8());
    });
    const Run result = run({QStringLiteral("-server"), scene});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(QStringLiteral("VR FTP deployment successful")) ||
                result.output.contains(QStringLiteral("VR FTP deployment successful")))
        << result.errors.toStdString();
    EXPECT_FALSE(result.errors.contains(QLatin1String(PyFtpServer::kPassword)));
    EXPECT_FALSE(result.output.contains(QLatin1String(PyFtpServer::kPassword)));

    const QString local = scratch.filePath(QStringLiteral("web/spin"));
    const QString remote = server.folder() + QStringLiteral("/www/spin");
    QStringList localFiles;
    QDirIterator it(local, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        localFiles << QDir(local).relativeFilePath(it.next());
    localFiles.sort();
    ASSERT_GT(localFiles.size(), 12); // the pages, 12 frames and the viewer's files
    QStringList remoteFiles;
    QDirIterator remoteIt(remote, QDir::Files, QDirIterator::Subdirectories);
    while (remoteIt.hasNext())
        remoteFiles << QDir(remote).relativeFilePath(remoteIt.next());
    remoteFiles.sort();
    EXPECT_EQ(remoteFiles, localFiles);
    for (const QString& name : std::as_const(localFiles)) {
        QFile mine(QDir(local).filePath(name));
        QFile theirs(QDir(remote).filePath(name));
        ASSERT_TRUE(mine.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(mine.readAll(), theirs.readAll()) << name.toStdString();
    }
}

// Whatever keeps a turntable from its output ends the render with an error and a failing status,
// so the queue program marks the job failed: a name that is no plain file name, an output folder
// that cannot be made, a page that cannot be written, an upload the server refuses.
TEST_F(HeadlessRender, TurntableFailuresEndTheRenderWithAFailingStatus)
{
    PyFtpServer server;
    ASSERT_TRUE(server.running()) << server.serverLog().toStdString();
    struct Case {
        const char* what;
        QByteArray from, to; // an edit of the settings text
        const char* blocker; // a plain file put in the output's way first
        const char* message; // what the error says
    };
    const QByteArray wrongLogin = QStringLiteral(" ftpHost=\"127.0.0.1\" ftpPort=\"%1\" ftpRemoteRoot=\"/\" "
                                                 "ftpUsername=\"%2\" ftpPassword=\"wrong\"/>")
                                      .arg(server.port)
                                      .arg(QLatin1String(PyFtpServer::kUser))
                                      .toUtf8();
    const Case cases[] = {
        {"a name that climbs", "name=\"spin\"", "name=\"..\"", nullptr, "cannot be rendered"},
        {"an output folder in the way of a file", {}, {}, "web", "cannot be rendered"},
        {"a page folder in the way of a file", {}, {}, "web/spin", "could not be written"},
        {"an upload the server refuses", "/>", wrongLogin, nullptr, "VR FTP deployment failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(scratch.filePath(QStringLiteral("web"))).removeRecursively();
        QFile::remove(scratch.filePath(QStringLiteral("web")));
        if (c.blocker) {
            const QString blocker = scratch.filePath(QLatin1String(c.blocker));
            QDir().mkpath(QFileInfo(blocker).path());
            QFile file(blocker);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString scene = turntableScene(scratch, [&c](QByteArray& xml) {
            if (!c.from.isEmpty())
                xml.replace(c.from, c.to);
        });
        const Run result = run({QStringLiteral("-server"), scene});
        EXPECT_EQ(result.exitCode, 255) << result.errors.toStdString();
        EXPECT_TRUE(result.errors.contains(QLatin1String(c.message))) << result.errors.toStdString();
        EXPECT_FALSE(result.errors.contains(QStringLiteral("deployment successful")));
    }
}

// The still's passes ticked in the scene do not reach the turntable: its frames are the beauty
// frames a render without passes gives, and no pass picture lies beside them.
TEST_F(HeadlessRender, TurntableFramesAreBeautyFramesWhateverPassesTheStillTicks)
{
    const auto render = [this](const QByteArray& passes) -> QString {
        QFile fixture(QStringLiteral(VISTREL_TEST_DATA "/turntable.bip"));
        EXPECT_TRUE(fixture.open(QIODevice::ReadOnly));
        QByteArray text = fixture.readAll();
        text.replace("  \"render_output_type\" int 0\n", "  \"render_output_type\" int 5\n" + passes);
        const QString path = scratch.filePath(QStringLiteral("turntable.bip"));
        QFile scene(path);
        EXPECT_TRUE(scene.open(QIODevice::WriteOnly));
        scene.write(text);
        scene.close();
        const Run result = run({QStringLiteral("-server"), path});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        return result.errors;
    };
    render({});
    const QString beauty = scratch.filePath(QStringLiteral("beauty"));
    ASSERT_TRUE(QDir().rename(scratch.filePath(QStringLiteral("web")), beauty));
    render("  \"render_depth\" int 1\n  \"render_clown\" int 1\n  \"render_normals\" int 1\n");

    const QDir frames(scratch.filePath(QStringLiteral("web/spin/spin")));
    const QStringList names =
        frames.entryList({QStringLiteral("*.png"), QStringLiteral("*.exr")}, QDir::Files);
    EXPECT_EQ(names.size(), 12) << names.join(' ').toStdString();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage seen = QImage(frames.filePath(name)).convertToFormat(QImage::Format_RGB32);
        const QImage expected =
            QImage(beauty + QStringLiteral("/spin/spin/") + name).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(expected.isNull());
        ASSERT_EQ(seen.size(), expected.size());
        qint64 difference = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) {
                const QRgb a = seen.pixel(x, y), b = expected.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b));
            }
        EXPECT_LT(difference / (3 * seen.width() * seen.height()), 6) << "mean difference per channel";
    }
}
