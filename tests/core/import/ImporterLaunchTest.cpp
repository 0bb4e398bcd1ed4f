// The importer programs as child processes, with fake programs in a folder of the test's own:
// the argument list each kind of model gets, output read through the pipe, exit codes and
// signals after the output, and a cancel that ends a program which never writes.
#include "ImportBench.h"

#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A folder of fake importer programs (shell scripts) beside a scene text they can print.
struct FakePrograms {
    // Points the bench's manager at the new folder, so an import starts whatever script `add` has
    // put there under the program's name. Create this before the import and add the scripts in
    // between.
    explicit FakePrograms(ImportBench& bench) : folder(bench.folder / "programs")
    {
        fs::create_directories(folder);
        bench.manager.set_importer_folder(folder.string());
        // One box in one group, which imports as 12 triangles. The tests compare that count, and
        // the corners kProgramBoxMin and kProgramBoxMax, with what reached the scene.
        canned = bench.write("canned.txt",
                             "group \"Canned\" {\n" +
                                 boxObject("Box", kProgramBoxMin, kProgramBoxMax, "Canned paint", 1) + "}\n");
    }

    void add(const std::string& name, const std::string& body) const
    {
        const fs::path path = folder / name;
        // The stream is a temporary, so the script is flushed and closed by the end of this
        // statement. That matters because the system refuses to execute a file still open for
        // writing. Adding a name again replaces its script.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
    }

    // The single quotes keep a path with blanks as one word in the script.
    std::string printCanned() const { return "cat '" + canned + "'"; }

    fs::path folder;
    std::string canned;
};

// Walks the last imported group and the groups nested in it with a stack of its own instead of
// recursion, adding up the polygons of their objects.
int importedTriangles(tvkScene* scene)
{
    int count = 0;
    std::vector<tvkGroup*> groups = {tvk_scene_hierarchy_last_import(scene)};
    while (!groups.empty()) {
        tvkGroup* group = groups.back();
        groups.pop_back();
        // With no import the root may be null; the loop then has no items and the count stays 0,
        // which the failure cases rely on.
        for (tvkGroup_item* it = group ? group->first : nullptr; it; it = it->next) {
            if (it->group)
                groups.push_back(it->group);
            if (it->object)
                count += it->object->polygon_count();
        }
    }
    return count;
}

// Splits at the zero byte that ends each argument, so an empty argument survives: the bytes
// `0\0\0` `1\0` give "0", "" and "1". No extra item follows the last terminator, and a file that
// does not exist gives an empty list.
std::vector<std::string> readRecord(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> items;
    for (std::string item; std::getline(in, item, '\0');)
        items.push_back(item);
    return items;
}

} // namespace

TEST(ImporterLaunch, OutputIsImportedAndTheExitDecidesTheOutcome)
{
    // Exit code 2 is reported as the program's own failure, with its standard error on the next
    // line; after exit code 0 the same stream becomes the warning. Codes 128 and 255 read as a
    // program that could not be started.
    const struct {
        const char* model;
        // Must be the name the manager picks for the model's extension, since the fake is found by
        // that name alone.
        const char* program;
        std::string tail; // after the canned output (or instead of it)
        // True in failing rows too, to show that a complete scene is still thrown away when the
        // exit is bad.
        bool prints;
        std::string error;   // empty: imported; "MODEL" stands for the model's path
        std::string warning; // what the import says of a model it took
    } cases[] = {
        {"part.stl", "tarvik_geometry_stl", "exit 0", true, "", ""},
        {"part.stl", "tarvik_geometry_stl", "exit 2", true,
         "Importer tarvik_geometry_stl ended with error code 2", ""},
        // The program's own reason, from its standard error.
        {"part.stl", "tarvik_geometry_stl", "echo 'part.stl: no facets in the file' >&2\nexit 2", true,
         "Importer tarvik_geometry_stl ended with error code 2\npart.stl: no facets in the file", ""},
        {"part.stl", "tarvik_geometry_stl", "echo 'Warning: 2 vertices dropped' >&2\nexit 0", true, "",
         "Warning: 2 vertices dropped"},
        // A program ended by a signal crashed, whatever it wrote before.
        {"part.stl", "tarvik_geometry_stl", "kill -9 $$", true,
         "The importer crashed reading MODEL (importer tarvik_geometry_stl, signal 9)", ""},
        {"part.dae", "tarvik_geometry_collada", "kill -SEGV $$", false,
         "The importer crashed reading MODEL (importer tarvik_geometry_collada, signal 11)", ""},
        {"part.fbx", "tarvik_geometry_fbx", "exit 128", false, "Could not start importer", ""},
        {"part.fbx", "tarvik_geometry_fbx", "exit 255", false, "Could not start importer", ""},
        {"part.x_t", "tarvik_geometry", "exit 3", false,
         "Cannot start importer (tarvik_geometry) (error code 3)\nThis version cannot import .x_t files.",
         ""},
    };
    for (const auto& c : cases) {
        // The inner parentheses make a std::string first; two plain character pointers cannot be
        // added.
        SCOPED_TRACE(c.program + (" " + c.tail));
        ImportBench bench;
        bench.load("");
        FakePrograms programs(bench);
        programs.add(c.program, (c.prints ? programs.printCanned() + "\n" : std::string()) + c.tail);
        VImport_parm parm = keepRecord();
        // Nothing is written at this path: the fake programs ignore their arguments and print the
        // canned scene or nothing.
        const std::string model = (bench.folder / c.model).string();
        const bool imported = bench.import(parm, model);
        QString error;
        bench.manager.error_text(error);
        EXPECT_EQ(imported, c.error.empty());
        std::string expected = c.error;
        // Each case has a bench of its own, so the model's path is known only now and replaces the
        // five letters of the placeholder.
        if (const size_t at = expected.find("MODEL"); at != std::string::npos)
            expected.replace(at, 5, model);
        EXPECT_EQ(error.toStdString(), expected);
        EXPECT_EQ(bench.manager.warning_text().toStdString(), c.warning);
        // Output of a program that failed, even after writing it whole, stays out of the scene.
        EXPECT_EQ(importedTriangles(bench.scene()), c.error.empty() ? 12 : 0);
        if (c.error.empty()) {
            double min[3], max[3];
            bench.sceneBox(min, max);
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_DOUBLE_EQ(min[axis], kProgramBoxMin[axis]);
                EXPECT_DOUBLE_EQ(max[axis], kProgramBoxMax[axis]);
            }
        }
        EXPECT_FALSE(hasChildren()) << "every program is reaped";
    }
}

TEST(ImporterLaunch, OutputIsSpooledInAPrivateFolderThatGoesWithTheImport)
{
    ImportBench bench;
    bench.load("");
    FakePrograms programs(bench);
    const fs::path temporary = bench.folder / "tmp";
    fs::create_directories(temporary);
    // The temporary folder is this test's own while the import runs.
    struct TemporaryFolder {
        // Remembers whether TMPDIR was set at all besides its value, because qgetenv returns an
        // empty array both for an unset variable and for an empty one.
        explicit TemporaryFolder(const fs::path& path)
            : had(qEnvironmentVariableIsSet("TMPDIR")), previous(qgetenv("TMPDIR"))
        {
            qputenv("TMPDIR", QByteArray::fromStdString(path.string()));
        }
        ~TemporaryFolder() { had ? qputenv("TMPDIR", previous) : qunsetenv("TMPDIR"); }
        bool had;
        QByteArray previous;
    };
    // Built in place because a temporary copied into the optional would restore TMPDIR when it
    // died, before the import ran. The optional also lets reset() restore it ahead of the checks.
    std::optional<TemporaryFolder> redirected(std::in_place, temporary);
    // The program tells which folders wait for its output, and their permissions.
    const fs::path record = bench.folder / "spool";
    // The asterisk stands outside the quotes, so the shell expands it while the import is running
    // and the spool exists. The record lies outside the listed folder, so it neither shows up in
    // the listing nor spoils the later check that the folder is empty.
    programs.add("tarvik_geometry_stl", "stat -c '%n %a' '" + temporary.string() + "'/* > '" +
                                            record.string() + "'\n" + programs.printCanned());
    VImport_parm parm = keepRecord();
    EXPECT_TRUE(bench.import(parm, (bench.folder / "part.stl").string()));
    redirected.reset();
    std::ifstream in(record);
    std::string folder, mode;
    in >> folder >> mode;
    EXPECT_EQ(fs::path(folder).parent_path(), temporary);
    EXPECT_EQ(mode, "700") << "only this user reads the spool";
    EXPECT_TRUE(fs::is_empty(temporary)) << "the spool goes with the import";
    EXPECT_EQ(importedTriangles(bench.scene()), 12);
}

TEST(ImporterLaunch, OutputBeyondTheLimitEndsTheProgramAndImportsNothing)
{
    ImportBench bench;
    bench.load("");
    FakePrograms programs(bench);
    // 1048576 bytes, the "1 MB" of the expected message. The blanks alone are 2097152 bytes, twice
    // that, and the script would exit with 0, so only the limit can fail this import.
    bench.manager.set_output_limit(1 << 20);
    // The box, then two megabytes of blanks (the scene text allows them), then exit 0.
    programs.add("tarvik_geometry_stl",
                 programs.printCanned() + "\nhead -c 2097152 /dev/zero | tr '\\0' ' '\nexit 0");
    VImport_parm parm = keepRecord();
    EXPECT_FALSE(bench.import(parm, (bench.folder / "huge.stl").string()));
    QString error;
    bench.manager.error_text(error);
    EXPECT_EQ(error.toStdString(), "The output of importer tarvik_geometry_stl is larger than 1 MB");
    EXPECT_EQ(importedTriangles(bench.scene()), 0);
    EXPECT_FALSE(hasChildren()) << "the program is ended and reaped";
}

TEST(ImporterLaunch, EachKindOfModelGetsItsArgumentList)
{
    ImportBench bench;
    bench.load("");
    FakePrograms programs(bench);
    const fs::path record = bench.folder / "arguments";
    // The quoted "$@" passes each argument on whole, and printf repeats its format for each,
    // ending it with a zero byte for readRecord to split at.
    for (const char* name : {"tarvik_geometry", "tarvik_geometry_obj", "tarvik_geometry_stl"})
        programs.add(name, "printf '%s\\0' \"$@\" > '" + record.string() + "'\n" + programs.printCanned());
    // A path with a blank and a quote is still one argument.
    const std::string odd = (bench.folder / "my \"best\" part").string();
    // Ends in a backslash and the letter n, two characters, not in a line break.
    const std::string format = "-TarvikBIP *\\n";
    struct Case {
        std::string model;
        // Changes only what its case is about. Whatever it leaves alone shows the starting value
        // in the expected list, such as the tessellation 0.200000.
        void (*set)(VImport_parm&);
        std::vector<std::string> expected;
    };
    // For .stp and .igs the last three arguments follow accurate_tessellation, the animation file
    // (empty when none is set) and include_nurbs. For .obj they follow compute_normals and
    // keep_parts, then group_by_objects. For .stl the list ends at the tessellation, written with
    // six decimals: 0.35f becomes 0.350000.
    const Case cases[] = {
        {odd + ".stp",
         [](VImport_parm& p) {
             p.tessellation = 0.35f;
             p.accurate_tessellation = true;
             p.set_animation_file("/anim folder/take 1.txt");
         },
         {format, odd + ".stp", "-", "0.350000", "1", "/anim folder/take 1.txt", "0"}},
        {odd + ".igs",
         [](VImport_parm& p) { p.include_nurbs = true; },
         {format, odd + ".igs", "-", "0.200000", "0", "", "1"}},
        {odd + ".obj",
         [](VImport_parm& p) {
             p.group_by_objects = false;
             p.compute_normals = true;
             p.keep_parts = true;
         },
         {format, odd + ".obj", "-", "0.200000", "1", "1", "0"}},
        {odd + ".obj",
         [](VImport_parm& p) { p.group_by_objects = true; },
         {format, odd + ".obj", "-", "0.200000", "0", "0", "1"}},
        {odd + ".stl",
         [](VImport_parm& p) { p.tessellation = 1.0f; },
         {format, odd + ".stl", "-", "1.000000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Without this, a program that never ran would leave the previous case's arguments to be
        // compared.
        fs::remove(record);
        VImport_parm parm = keepRecord();
        c.set(parm);
        EXPECT_TRUE(bench.import(parm, c.model));
        EXPECT_EQ(readRecord(record), c.expected);
    }
}

TEST(ImporterLaunch, CancelEndsAProgramThatNeverWritesAndFreesTheApi)
{
    ImportBench bench;
    bench.load("");
    FakePrograms programs(bench);
    // The program opens a FIFO (which returns once the test opens the other end) and then
    // waits forever without writing a byte.
    const fs::path fifo = bench.folder / "started";
    // The FIFO has to exist before the program starts; otherwise the shell's redirection would
    // create an ordinary file and not wait for a reader.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The second exec turns the shell into sleep under the same process id, so ending that process
    // leaves no child of the shell behind to hold the output pipe open.
    programs.add("tarvik_geometry_stl", "exec 3>'" + fifo.string() + "'\nexec sleep 100000");
    VImport_parm parm = keepRecord();
    // `parm.file` is a bare pointer, so the text is kept in the bench, which outlives the import
    // thread.
    bench.file = (bench.folder / "never.stl").string();
    parm.file = bench.file.c_str();
    parm.running = true;
    ASSERT_TRUE(bench.manager.start_import_thread(&parm));
    // Opening the read end blocks until the program opens the write end, so from here on the
    // program is known to be running and the cancel cannot come too early.
    const int started = ::open(fifo.c_str(), O_RDONLY);
    ASSERT_GE(started, 0);
    EXPECT_TRUE(bench.api->is_busy());

    // Both the stop request and the cancel come before the join, which would otherwise wait for a
    // program that sleeps for 100000 seconds.
    bench.api->request_stop();
    bench.manager.cancel_importer_process();
    bench.manager.join_import_thread();
    ::close(started);

    EXPECT_TRUE(bench.manager.was_cancelled());
    QString error;
    // A cancel is not a failure: there is no error to show, and only was_cancelled() tells it from
    // a finished import.
    EXPECT_FALSE(bench.manager.error_text(error)) << error.toStdString();
    EXPECT_FALSE(parm.running);
    EXPECT_FALSE(bench.api->is_busy());
    EXPECT_FALSE(bench.api->is_paused());
    EXPECT_FALSE(hasChildren()) << "the killed program is reaped";
    EXPECT_EQ(importedTriangles(bench.scene()), 0);
}
