/*
 * Runs the runtime's file functions against real files in temporary folders and compares what they
 * write into caller-supplied buffers. TempFolder creates the files and removes them when a test's
 * scope ends, while GuardedBuffer shows whether a function wrote past the size it was told. The
 * search path belongs to the whole process, and no test takes its folders off again. Folders of
 * earlier tests may therefore still be listed, so the search path tests look up the index of their
 * own folders instead of assuming one for an appended folder.
 */
#include "capture_sink.h"
#include "runtime/tvk_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A fresh folder per test, removed afterwards.
class TempFolder
{
  public:
    TempFolder()
    {
        // mkdtemp() replaces the six X characters in place, so it needs a writable string rather
        // than a literal. The result is copied into path_ because pattern ends with the
        // constructor.
        std::string pattern = (fs::temp_directory_path() / "tvk_files_XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder()
    {
        // The overload taking an error code does not throw on a file system error. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string path() const { return path_; }
    std::string file(const std::string& relative, const std::string& content = "x") const
    {
        const fs::path full = fs::path(path_) / relative;
        // Parent folders are made first so that names such as "maps/metal.png" work; an ofstream
        // does not create folders itself.
        fs::create_directories(full.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the content is on disk before the path is returned.
        std::ofstream(full) << content;
        return full.string();
    }

  private:
    std::string path_;
};

// A buffer with guard bytes after the usable part, to catch writes past `size`.
struct GuardedBuffer {
    // For a size of 20, bytes 0 to 19 are usable and bytes 20 to 35 hold '#'. Tests must pass
    // `size` to the function under test, not bytes.size(), or the guard counts as usable space.
    explicit GuardedBuffer(size_t size) : size(size), bytes(size + 16, '#') {}
    char* data() { return bytes.data(); }
    bool guard_intact() const
    {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != '#')
                return false;
        return true;
    }
    size_t size;
    std::vector<char> bytes;
};

TEST(SearchPath, NamesResolveInTheOrderFoldersWereAdded)
{
    // "both.hdr" exists in both folders and so shows which one is searched first; the other names
    // exist in one folder each.
    TempFolder first, second;
    second.file("wood.jpg");
    second.file("maps/metal.png");
    first.file("metal.png");
    const std::string shared = first.file("both.hdr");
    second.file("both.hdr");
    tvk_add_path(first.path().c_str());
    tvk_add_path(second.path().c_str());
    tvk_add_path(first.path().c_str()); // already there: keeps its place

    struct Case {
        const char* name;
        std::string expected; // empty = not found
    };
    const Case cases[] = {
        {"wood.jpg", second.path() + "/wood.jpg"},
        {"both.hdr", shared},
        {"maps/metal.png", second.path() + "/maps/metal.png"},
        {"missing.png", ""},
        {"maps", ""}, // folders are not files
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[1024] = "unchanged";
        const bool found = tvk_fpath(c.name, out, sizeof out);
        // An empty expected text stands for "not found", so one comparison covers both outcomes.
        EXPECT_EQ(found, !c.expected.empty()) << c.name;
        if (found) {
            EXPECT_EQ(std::string(out), c.expected);
        }
    }

    int first_index = -1;
    // tvk_get_path() returns null past the last folder, which ends the loop.
    for (int i = 0; const char* folder = tvk_get_path(i); ++i)
        if (first.path() == folder) {
            EXPECT_EQ(first_index, -1) << "added once";
            first_index = i;
        }
    ASSERT_GE(first_index, 0);
    // The second folder directly follows the first, so adding the first again neither moved it to
    // the end nor put another entry between them.
    EXPECT_EQ(tvk_get_path(first_index + 1), second.path());
    EXPECT_EQ(tvk_get_path(-1), nullptr);
}

TEST(SearchPath, AFolderPutFirstIsSearchedFirstOnceAndOtherTextsStayValid)
{
    TempFolder first, second, third;
    // Each of the three folders holds a "both.hdr", so the resolved path tells which folder is
    // searched first.
    first.file("both.hdr");
    const std::string seconds = second.file("both.hdr");
    const std::string thirds = third.file("both.hdr");
    tvk_add_path(first.path().c_str());
    tvk_add_path(second.path().c_str());
    auto index_of = [](const std::string& folder) {
        int index = -1;
        // The loop goes on after a match so that a folder listed twice fails the test. The result
        // is -1 when the folder is absent.
        for (int i = 0; const char* text = tvk_get_path(i); ++i)
            if (folder == text) {
                EXPECT_EQ(index, -1) << folder << " is on the path once";
                index = i;
            }
        return index;
    };
    // This pointer is taken before the path is reordered and read again at the end. Moving or
    // inserting folders must not free or overwrite the text behind it.
    const char* first_text = tvk_get_path(index_of(first.path()));
    auto resolved = [] {
        char out[1024] = "";
        return tvk_fpath("both.hdr", out, sizeof out) ? std::string(out) : std::string();
    };

    tvk_add_path_first(second.path().c_str()); // present already: moved to the front
    EXPECT_EQ(index_of(second.path()), 0);
    EXPECT_EQ(resolved(), seconds);
    tvk_add_path_first(third.path().c_str()); // new: put in front
    EXPECT_EQ(index_of(third.path()), 0);
    // Putting the third folder in front shifts the second from index 0 to index 1.
    EXPECT_EQ(index_of(second.path()), 1);
    EXPECT_EQ(resolved(), thirds);
    tvk_add_path(second.path().c_str()); // appending a folder present keeps its place
    EXPECT_EQ(index_of(second.path()), 1);
    EXPECT_EQ(std::string(first_text), first.path()); // texts handed out stay in place
}

TEST(SearchPath, AbsoluteNamesAreUsedAsGivenOnlyWhenTheyExist)
{
    TempFolder folder;
    const std::string absolute = folder.file("lamp.ies");
    char out[1024];
    ASSERT_TRUE(tvk_fpath(absolute.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), absolute);
    // An absolute name is checked for existence too, so a well-formed path to a missing file gives
    // false.
    EXPECT_FALSE(tvk_fpath((folder.path() + "/gone.ies").c_str(), out, sizeof out));
}

TEST(SearchPath, ResultThatDoesNotFitIsNotFoundAndNeverOverflows)
{
    TempFolder folder;
    // An absolute name comes back unchanged, so the space needed is known exactly: its length plus
    // one byte for the terminator.
    const std::string absolute = folder.file("a_rather_long_texture_name.png");
    GuardedBuffer small(absolute.size()); // one byte short of the terminator
    EXPECT_FALSE(tvk_fpath(absolute.c_str(), small.data(), small.size));
    EXPECT_TRUE(small.guard_intact());
    GuardedBuffer exact(absolute.size() + 1);
    EXPECT_TRUE(tvk_fpath(absolute.c_str(), exact.data(), exact.size));
    EXPECT_TRUE(exact.guard_intact());
}

TEST(Environment, ValuesAreTruncatedIntoAZeroedBuffer)
{
    ::setenv("TVK_TEST_VALUE", "/opt/vistrel/models", 1);
    ::unsetenv("TVK_TEST_UNSET");
    struct Case {
        const char* name;
        size_t size;
        // Tells whether the variable exists, not whether its value fitted: the truncated cases
        // expect true as well.
        bool set;
        std::string expected;
    };
    // The value has 19 characters, so 20 bytes hold it with its terminator. A size of 8 leaves
    // room for 7 characters, "/opt/vi", and a size of 1 for the terminator alone.
    const Case cases[] = {
        {"TVK_TEST_VALUE", 64, true, "/opt/vistrel/models"},
        {"TVK_TEST_VALUE", 20, true, "/opt/vistrel/models"}, // exactly fits
        {"TVK_TEST_VALUE", 8, true, "/opt/vi"},
        {"TVK_TEST_VALUE", 1, true, ""},
        {"TVK_TEST_UNSET", 64, false, ""},
    };
    for (const Case& c : cases) {
        GuardedBuffer buffer(c.size);
        std::memset(buffer.data(), 'z', c.size); // stale content must not survive
        EXPECT_EQ(tvk_getenv(c.name, buffer.data(), c.size), c.set) << c.name << " " << c.size;
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.size;
        // The rest of the buffer must be zero, not just the terminator: with 64 bytes and 19
        // characters, bytes 19 to 63 are checked. ASSERT stops at the first wrong byte instead of
        // reporting dozens.
        for (size_t i = c.expected.size(); i < c.size; ++i)
            ASSERT_EQ(buffer.bytes[i], '\0') << "byte " << i << " of " << c.size;
        EXPECT_TRUE(buffer.guard_intact());
    }
    ::unsetenv("TVK_TEST_VALUE");
}

TEST(DirectoryFiles, ListsFileNamesSortedAndStopsBeforeTheBufferEnds)
{
    TempFolder folder;
    // The files are made out of alphabetical order, so the sorted result below does not merely
    // repeat the order of creation.
    folder.file("c.obj");
    folder.file("a.3ds");
    folder.file("b.stl");
    // Neither the subfolder nor the file inside it may be listed, which is why the count below is
    // 3.
    folder.file("sub/inner.obj");

    GuardedBuffer roomy(256);
    ASSERT_EQ(tvk_directory_files(folder.path().c_str(), roomy.data(), roomy.size), 3);
    // Each name takes 5 characters and a '\0', so three names fill 18 bytes. The explicit length
    // keeps the embedded zeros; without it the string would end after "a.3ds".
    EXPECT_EQ(std::string(roomy.data(), 18), std::string("a.3ds\0b.stl\0c.obj\0", 18));

    CaptureSink sink;
    GuardedBuffer tight(15); // "a.3ds\0b.stl\0" needs 12, the third name would need 18
    EXPECT_EQ(tvk_directory_files(folder.path().c_str(), tight.data(), tight.size), 2);
    EXPECT_TRUE(tight.guard_intact());
    EXPECT_NE(sink.texts("warning").find("truncated"), std::string::npos);

    // Three bytes cannot hold even the first name. The result is 0 names, which callers can tell
    // from the -1 for a missing folder.
    GuardedBuffer none(3);
    EXPECT_EQ(tvk_directory_files(folder.path().c_str(), none.data(), none.size), 0);
    EXPECT_TRUE(none.guard_intact());

    EXPECT_EQ(tvk_directory_files((folder.path() + "/missing").c_str(), roomy.data(), roomy.size), -1);
}

TEST(Files, OpeningForWritingCreatesMissingFolders)
{
    TempFolder folder;
    const std::string nested = folder.path() + "/library/materials/wood.mtl";
    // Reading is tried while the folders are still missing, because the write below creates them.
    EXPECT_EQ(tvk_fopen_path(nested.c_str(), "r"), nullptr);
    EXPECT_FALSE(fs::exists(folder.path() + "/library")) << "reading creates nothing";

    FILE* file = tvk_fopen_path(nested.c_str(), "wb+");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(tvk_fwrite("abc", 1, 3, file), 3u);
    EXPECT_EQ(tvk_fclose(file), 0);

    file = tvk_fopen(nested.c_str(), "rt");
    ASSERT_NE(file, nullptr);
    // fread() adds no terminator. Three bytes are read and the fourth stays zero, which makes the
    // text comparison valid.
    char text[4] = {};
    EXPECT_EQ(tvk_fread(text, 1, 3, file), 3u);
    EXPECT_STREQ(text, "abc");
    tvk_fclose(file);
    // Null is accepted and answered with EOF, whereas passing null to C's fclose() is undefined.
    EXPECT_EQ(tvk_fclose(nullptr), EOF);
}

TEST(Files, DescriptorsOpenWithTheGivenPermissions)
{
    TempFolder folder;
    const std::string cache = folder.path() + "/scene.tvka";
    // The process mask would take bits away from the requested mode: a mask of 022 turns 0660 into
    // 0640. It is cleared for this one call and put back at once, since it applies to every file
    // the process creates.
    const mode_t old_mask = ::umask(0);
    const int fd = tvk_open(cache.c_str(), O_WRONLY | O_CREAT, 0660);
    ::umask(old_mask);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "child processes must not inherit it";
    EXPECT_EQ(tvk_close(fd), 0);
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::group_write);
    EXPECT_EQ(tvk_open((folder.path() + "/none").c_str(), O_RDONLY, 0), -1);
}

TEST(Paths, FileNamesFoldersAndTheProgramFolder)
{
    struct Case {
        const char* path;
        const char* name;
    };
    // The name is what follows the last slash: the whole text when there is no slash, and an empty
    // text when the path ends in one.
    const Case cases[] = {
        {"/a/b/wood.jpg", "wood.jpg"},
        {"wood.jpg", "wood.jpg"},
        {"/a/b/", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(tvk_get_filename_from_path(c.path), c.name) << c.path;
    EXPECT_EQ(tvk_get_filename_from_path(nullptr), nullptr);

    char home[1024];
    ASSERT_TRUE(tvk_find_directory_of_executable(nullptr, home, sizeof home));
    // /proc/self/exe is the Linux kernel's link to the running program, so the expected folder
    // does not depend on how the test was started.
    EXPECT_EQ(fs::path(home), fs::read_symlink("/proc/self/exe").parent_path());
    // Two bytes hold one character and the terminator, too little for any folder name but "/". The
    // call must fail rather than return a shortened path.
    GuardedBuffer tiny(2);
    EXPECT_FALSE(tvk_find_directory_of_executable(nullptr, tiny.data(), tiny.size));
    EXPECT_TRUE(tiny.guard_intact());

    char cwd[2040];
    ASSERT_NE(tvk_cwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(fs::path(cwd), fs::current_path());
    GuardedBuffer short_cwd(2);
    EXPECT_EQ(tvk_cwd(short_cwd.data(), short_cwd.size), nullptr);
    EXPECT_TRUE(short_cwd.guard_intact());
}

} // namespace
