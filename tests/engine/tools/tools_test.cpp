// The command-line tools as a user meets them: every bad command line is a message and an
// exit status (never a signal), impossible work is refused before it starts, and a render
// writes the image it was asked for and nothing else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "image/tvk_image.h"
#include "image/tvk_image_read.h"
#include "runtime/tvk_time.h"
#include "tvk_progress_line.h"

// Runs the render and check programs as child processes and drives the progress line inside the
// test process. The Tools fixture gives each test a scratch folder: scene files and captured
// streams lie in the folder itself, while images go to its "out" subfolder, so listing that
// subfolder shows what a tool left behind. Bad command lines are table rows, each run as a process
// of its own and checked for exit status, message and, for the renderer, leftover files. The
// progress tests replace the clock with a variable they set themselves and write to a stream held
// in memory, so no real time has to pass.
extern char** environ;

namespace
{

namespace fs = std::filesystem;

struct Tool_run {
    bool exited = false; // false: ended by a signal (an abort, a crash)
    // The exit code when exited is true, otherwise the signal number negated: an abort (SIGABRT,
    // 6) gives -6. It stays -1, with exited false, when the program could not be started.
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error, so a missing capture reads the
// same as a silent tool.
std::string read_all(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program with the arguments, standard output and error captured in files.
Tool_run run_tool(const std::string& program, const std::vector<std::string>& arguments,
                  const fs::path& folder)
{
    // Placed beside the "out" subfolder and not in it, so the captures do not show up in
    // written().
    const fs::path out = folder / "stdout.txt", err = folder / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens these itself as its descriptors 1 and 2 before the program starts; the
    // test's own output stays where it was.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn takes pointers to non-const char, hence the casts. The pointers refer to the
    // caller's strings, which outlive the call. The first entry is the program's own path, by
    // convention.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument array has to end in a null pointer; without it the call would read past the
    // vector.
    argv.push_back(nullptr);
    Tool_run result;
    pid_t pid = 0;
    // Takes the path as given, with no search through PATH, and returns an error number instead of
    // setting errno.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Done before the early return so that both ways out release the actions; they are not needed
    // once the call has returned.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    // Waits for the child to end, so both captures are complete before they are read.
    waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
    result.out = read_all(out);
    result.err = read_all(err);
    fs::remove(out);
    fs::remove(err);
    return result;
}

class Tools : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A folder of this run's own: other builds may run the same tests at the same time.
        std::string pattern = (fs::path(::testing::TempDir()) / "tools_test_XXXXXX").string();
        // mkdtemp replaces the six X in place, so it needs a writable buffer, and that buffer then
        // holds the name of the new folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::create_directories(folder / "out");
    }
    void TearDown() override { fs::remove_all(folder); }
    // Files the tools left in the output folder.
    std::vector<std::string> written() const
    {
        // Lists one level only, files and folders alike, in whatever order the file system gives.
        // The tests expect a single name, so no sorting is needed.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder / "out"))
            names.push_back(entry.path().filename().string());
        return names;
    }
    std::string out(const char* name) const { return (folder / "out" / name).string(); }
    std::string scene_file(const std::string& name, const std::string& text) const
    {
        const fs::path path = folder / name;
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before a tool is given its path.
        std::ofstream(path) << text;
        return path.string();
    }
    fs::path folder;
};

const std::string kSample = std::string(VISTREL_SOURCE_DIR) + "/samples/showroom.bip";
const std::string kBox = std::string(VISTREL_TEST_DATA) + "/box.bip";

// One row of a table of bad command lines. Only the renderer's loop replaces "@out/"; the check
// tool's loop passes the arguments as they stand.
struct Bad_line {
    const char* what;
    std::vector<std::string> arguments; // "@out/" is replaced by the output folder
    int status;
    const char* message; // a part of standard error
};

} // namespace

// The rows expect status 1 for a bad command line or an impossible size, 2 for a scene that cannot
// be loaded and 4 for an image that cannot be written.
TEST_F(Tools, BadRenderCommandLinesGiveTheirMessageAndStatusAndWriteNothing)
{
    // Its row gives no --size, so the scene's own size counts: 300000 x 300000 is 90,000,000,000
    // pixels, far beyond a 32-bit int.
    const std::string big_scene =
        scene_file("big.bip", "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
                              "image {\n  \"width\" int 300000\n  \"height\" int 300000\n}\n");
    // The extension is that of a scene, so the refusal has to come from the content.
    const std::string garbage = scene_file("garbage.bip", std::string(4000, '\x7f'));
    // In the first row each side fits an int but the product, 10,000,000,000 pixels, does not; in
    // the second the width alone is beyond 2,147,483,647.
    const Bad_line cases[] = {
        {"huge size", {kSample, "-o", "@out/x.png", "--size", "100000x100000"}, 1, "too large"},
        {"beyond an int", {kSample, "-o", "@out/x.png", "--size", "99999999999x2"}, 1, "--size"},
        {"zero size", {kSample, "-o", "@out/x.png", "--size", "0x36"}, 1, "--size \"0x36\""},
        {"no x in size", {kSample, "-o", "@out/x.png", "--size", "64"}, 1, "--size"},
        {"negative samples", {kSample, "-o", "@out/x.png", "--spp", "-4"}, 1, "--spp \"-4\""},
        {"samples not a number", {kSample, "-o", "@out/x.png", "--spp", "many"}, 1, "--spp"},
        {"zero threads", {kSample, "-o", "@out/x.png", "--threads", "0"}, 1, "--threads"},
        {"zero clamp", {kSample, "-o", "@out/x.png", "--clamp", "0"}, 1, "--clamp"},
        {"clamp not finite", {kSample, "-o", "@out/x.png", "--clamp", "inf"}, 1, "--clamp"},
        {"unknown option",
         {kSample, "-o", "@out/x.png", "--frobnicate"},
         1,
         "unknown option \"--frobnicate\""},
        {"option without its value", {kSample, "-o"}, 1, "-o needs a value"},
        {"no output", {kSample}, 1, "no image to write"},
        {"no scene", {"-o", "@out/x.png"}, 1, "no scene file"},
        {"two scenes", {kSample, kBox, "-o", "@out/x.png"}, 1, "more than one scene"},
        {"unknown extension", {kSample, "-o", "@out/x.bmp"}, 1, "unknown image type"},
        {"no extension", {kSample, "-o", "@out/x"}, 1, "unknown image type"},
        {"missing folder",
         {kSample, "-o", "@out/no/such/folder/x.png", "--size", "8x8"},
         4,
         "cannot write image"},
        {"output is a folder",
         {kSample, "-o", "@out/folder.png", "--size", "8x8"},
         4,
         "a folder has that name"},
        {"too wide for JPEG", {kSample, "-o", "@out/x.jpg", "--size", "70000x2"}, 4, "65500"},
        {"scene's own size huge", {big_scene, "-o", "@out/x.exr"}, 1, "300000x300000 is too large"},
        {"missing scene", {"@out/none.bip", "-o", "@out/x.png"}, 2, "cannot load"},
        {"garbage scene", {garbage, "-o", "@out/x.png", "--size", "8x8"}, 2, "not a scene file"},
    };
    // The row "output is a folder" needs this in place before the loop. It is also why every row
    // expects exactly this one name: nothing was added and the folder was not removed.
    fs::create_directory(folder / "out" / "folder.png");
    for (const Bad_line& c : cases) {
        std::vector<std::string> arguments;
        // Taken by value because the copy is rewritten below while the table stays as it is.
        for (std::string a : c.arguments) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The 5 is the length of "@out/": "@out/x.png" becomes the path of x.png in the
            // output folder.
            if (a.rfind("@out/", 0) == 0)
                a = out(a.c_str() + 5);
            arguments.push_back(a);
        }
        const Tool_run r = run_tool(TVKRENDER_PROGRAM, arguments, folder);
        EXPECT_TRUE(r.exited) << c.what << ": ended by signal " << -r.status;
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // Checked after each row, so a leftover file is reported under the command line that made
        // it.
        EXPECT_EQ(written(), std::vector<std::string>{"folder.png"}) << c.what;
    }
}

TEST_F(Tools, HelpListsEveryOptionAndTheExitStatuses)
{
    // Help that was asked for is not an error: it goes to standard output with status 0 and leaves
    // standard error empty.
    for (const char* help : {"--help", "-h"}) {
        const Tool_run r = run_tool(TVKRENDER_PROGRAM, {help}, folder);
        EXPECT_EQ(r.status, 0);
        for (const char* option : {"-o IMAGE", "--size", "--spp", "--threads", "--clamp", "--help",
                                   "Exit status", "4 image cannot be written"})
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        EXPECT_TRUE(r.err.empty());
    }
    const Tool_run check = run_tool(TVKCHECK_PROGRAM, {"--help"}, folder);
    EXPECT_EQ(check.status, 0);
    EXPECT_NE(check.out.find("Exit status"), std::string::npos);
}

// Output statements in a scene name files; the renderer writes only the -o image.
TEST_F(Tools, RenderWritesOnlyTheImageAskedFor)
{
    // The second image block names a file in the same output folder, so written() would list it if
    // the renderer obeyed the statement.
    const std::string scene =
        scene_file("named.bip", read_all(kBox) + "\nimage {\n  output \"" + out("named-by-scene.png") +
                                    "\" \"png\" \"rgb\"\n}\n");
    const Tool_run r =
        run_tool(TVKRENDER_PROGRAM, {scene, "-o", out("asked.png"), "--size", "16x12", "--spp", "1"}, folder);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(written(), std::vector<std::string>{"asked.png"});
    // The progress line starts with a carriage return, so finding none shows that it stayed off.
    EXPECT_TRUE(r.err.find('\r') == std::string::npos) << "no progress line when standard error is a file";
}

// Values the renderer cannot use as asked are bounded, and it says so: a scene's "samples" of
// 2^27 (times 16 it overflowed an int, and the render ended as "cannot write image"), and more
// threads than processors. The render goes on and writes its image.
TEST_F(Tools, SamplesAndThreadsBeyondWhatCanBeUsedAreBoundedAndSaid)
{
    const std::string scene =
        scene_file("many.bip", read_all(kBox) + "\nimage {\n  \"samples\" int 134217728\n}\n");
    struct Case {
        std::vector<std::string> extra;
        const char* said;
    };
    // Both rows pass --spp 1, and the scene's own sample count is still expected to be reported.
    // The second message is matched only up to "more than the", leaving the rest of its wording
    // open.
    const Case cases[] = {{{"--spp", "1"}, "\"samples\" 134217728 is more than 65536: 65536 is used"},
                          {{"--spp", "1", "--threads", "100000"}, "--threads 100000 is more than the"}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {scene, "-o", out("many.png"), "--size", "8x6"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const Tool_run r = run_tool(TVKRENDER_PROGRAM, arguments, folder);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(written(), std::vector<std::string>{"many.png"});
    }
}

// A wall of radiance 50 fills the view: a float image keeps that value unless a clamp is
// asked for.
TEST_F(Tools, DirectlySeenLightKeepsItsRadianceUnlessClamped)
{
    // The camera is 5 units from the wall with a 45 degree view, so it sees about 5 x tan(22.5°) =
    // 2.1 units to each side, a little more along the wider axis. The wall reaches 20 units each
    // way, so no pixel misses it.
    const std::string scene = scene_file(
        "wall.bip",
        "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
        "camera \"active\" {\n  \"position\" vector 0 0 -5\n  \"direction\" vector 0 0 1\n"
        "  \"up\" vector 0 1 0\n  \"fov\" float 45\n}\n"
        "group \"Scene\" {\n  object \"Wall\" {\n    geometry \"triangles\" {\n"
        "      \"vertices\" point[] { -20 -20 0  20 -20 0  20 20 0  -20 20 0 }\n"
        "      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n"
        "    #define material \"Glow\" {\n      shader \"tvk_constant\" { \"color\" color 50 50 50 }\n"
        "      id 1\n    }\n  }\n}\n");
    struct Case {
        std::vector<std::string> extra;
        float expected;
    } cases[] = {{{}, 50.f}, {{"--clamp", "10"}, 10.f}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments{scene, "-o", out("wall.exr"), "--size", "8x6", "--spp", "2"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const Tool_run r = run_tool(TVKRENDER_PROGRAM, arguments, folder);
        ASSERT_EQ(r.status, 0) << r.err;
        std::unique_ptr<tvkImage> image = tvk_image_read(out("wall.exr").c_str());
        ASSERT_NE(image, nullptr);
        // Has to hold before the cast below, which reads the pixel data as floats.
        ASSERT_EQ(image->pixel_type, tvkPIXEL_FLOAT);
        const float* p = static_cast<const float*>(image->data);
        // Steps by the image's own channel count and compares the first three only, so a fourth
        // channel would be skipped: with 4 channels, the second colour value of pixel 2 is at 2 *
        // 4 + 1 = 9.
        for (int i = 0; i < image->width * image->height; ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(p[i * image->channels + k], c.expected, 1e-3f) << "pixel " << i;
    }
}

// The check tool numbers its statuses differently from the renderer: here 2 is a bad command line
// and 1 is a file that fails the check.
TEST_F(Tools, BadCheckCommandLinesGiveTheirMessageAndStatus)
{
    const std::string garbage = scene_file("garbage.bip", std::string(4000, '\x7f'));
    // In the last row a good file comes first and must not hide the bad one: the status is still 1
    // and the message names the bad file.
    const Bad_line cases[] = {
        {"no files", {}, 2, "usage: tvkcheck"},
        {"unknown option", {"-x", kBox}, 2, "unknown option \"-x\""},
        {"missing file", {(folder / "none.bip").string()}, 1, "cannot open the file"},
        {"garbage", {garbage}, 1, "not a scene file"},
        {"one bad among good", {kBox, (folder / "none.bip").string()}, 1, "none.bip"},
    };
    for (const Bad_line& c : cases) {
        const Tool_run r = run_tool(TVKCHECK_PROGRAM, c.arguments, folder);
        EXPECT_TRUE(r.exited) << c.what;
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    }
}

// ---- the progress line, on a clock driven by hand ----

namespace
{

// The time in seconds that hand_clock reports. It moves only when a test assigns it.
double g_now = 0.0;
double hand_clock()
{
    return g_now;
}

// A stream whose text lands in a buffer allocated by open_memstream. The buffer belongs to this
// object, which frees it.
struct Captured_stream {
    Captured_stream() : file(open_memstream(&buffer, &size)) {}
    ~Captured_stream()
    {
        // Closing comes first: it may still write to the buffer and set the pointer that is then
        // freed.
        std::fclose(file);
        std::free(buffer);
    }
    std::string text()
    {
        // The pointer and size are dependable only after a flush or a close. The result is all
        // text since the stream was opened, so the tests compare the whole history, not the latest
        // line.
        std::fflush(file);
        return std::string(buffer, size);
    }
    // Declared before file because members are initialised in declaration order: both have their
    // starting values before open_memstream is given their addresses.
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* file;
};

class Progress : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Starts at 100 and not 0, so a line that took the clock's value for the time elapsed
        // would give wrong estimates.
        g_now = 100.0;
        tvk_set_clock(hand_clock);
    }
    void TearDown() override { tvk_set_clock(nullptr); }
};

} // namespace

// The estimate is the elapsed time multiplied by what is left over what is done. One third after
// 62.5 s leaves 62.5 x 2 = 125 s, or 2 min 5 s; one hundredth after 60 s leaves 60 x 99 = 5940 s,
// or 1 h 39 min.
TEST_F(Progress, EstimatesTheTimeLeftFromTheTimeSoFar)
{
    // A quarter done after 3 s: three quarters take 9 s more.
    EXPECT_EQ(tvkProgress_line::text("Rendering", 25, 100, 3.0), "Rendering  25% (9 s left)");
    EXPECT_EQ(tvkProgress_line::text("Rendering", 1, 3, 62.5), "Rendering  33% (2 min 5 s left)");
    EXPECT_EQ(tvkProgress_line::text("Rendering", 1, 100, 60.0), "Rendering   1% (1 h 39 min left)");
    // With nothing done there is no rate to estimate from, so no time is shown. A finished job
    // shows none either, and 150 of 100 is held at 100%.
    EXPECT_EQ(tvkProgress_line::text("Rendering", 0, 100, 5.0), "Rendering   0%");
    EXPECT_EQ(tvkProgress_line::text("Rendering", 100, 100, 5.0), "Rendering 100%");
    EXPECT_EQ(tvkProgress_line::text("Rendering", 150, 100, 5.0), "Rendering 100%");
}

TEST_F(Progress, ShowsOneUpdatingLineOnATerminalAfterTheDelay)
{
    Captured_stream stream;
    // The line stays quiet for the first 2 s and then writes at most once in 0.25 s. It is created
    // at 100, so the update at 101 is too early and the one at 103 is shown.
    tvkProgress_line line(stream.file, true, "Rendering", 2.0, 0.25);
    g_now = 101.0;
    line.update(10, 100);
    EXPECT_EQ(stream.text(), "") << "quiet during the first seconds";
    g_now = 103.0;
    line.update(25, 100);
    EXPECT_EQ(stream.text(), "\rRendering  25% (9 s left)");
    // Only 0.1 s after the last line written, so this update leaves no text.
    g_now = 103.1;
    line.update(26, 100);
    EXPECT_EQ(stream.text(), "\rRendering  25% (9 s left)") << "at most one line per interval";
    g_now = 104.0;
    line.update(50, 100);
    // The shorter line blanks what the longer one left.
    EXPECT_EQ(stream.text(), "\rRendering  25% (9 s left)\rRendering  50% (4 s left)");
    // Finishing writes 100% although the last update said 50. The new text has 14 characters and
    // the one before it 25, so 11 blanks cover the rest before the newline.
    line.finish();
    EXPECT_EQ(stream.text(), "\rRendering  25% (9 s left)\rRendering  50% (4 s left)\rRendering 100%" +
                                 std::string(11, ' ') + "\n");
}

TEST_F(Progress, WritesNothingWhenNotATerminalOrForAShortJob)
{
    Captured_stream piped;
    tvkProgress_line hidden(piped.file, false, "Rendering", 2.0, 0.25);
    // 10 s after the start, well past the delay, so only the false terminal flag keeps the line
    // silent.
    g_now = 110.0;
    hidden.update(50, 100);
    hidden.finish();
    EXPECT_EQ(piped.text(), "");

    Captured_stream terminal;
    // Created while the clock stands at 110, so the update at 111 is 1 s into the job and within
    // the 2 s delay. As no line was shown, finishing must not write one either.
    tvkProgress_line quick(terminal.file, true, "Rendering", 2.0, 0.25);
    g_now = 111.0;
    quick.update(100, 100);
    quick.finish();
    EXPECT_EQ(terminal.text(), "") << "a job shorter than the delay leaves no trace";
}
