// Every test program carries this: each process (ctest runs each case in a process of its own)
// gets a scratch root of its own, and the home, temporary, settings, data, cache and runtime
// folders all point into it, so tests running side by side never meet in a shared folder, a
// settings file or a socket of the runtime folder. After each case a check fails the case if one
// of those folders points outside the root again (a test that set one and did not restore it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace fs = std::filesystem;

// The variables that name folders other processes could share, and their folders in the root.
struct FolderVariable {
    const char* name;
    const char* folder;
};
constexpr FolderVariable kFolderVariables[] = {
    {"HOME", "home"},
    {"TMPDIR", "tmp"},
    {"XDG_CONFIG_HOME", "config"},
    {"XDG_DATA_HOME", "data"},
    {"XDG_CACHE_HOME", "cache"},
    {"XDG_RUNTIME_DIR", "runtime"},
    {"XDG_STATE_HOME", "state"},
};

std::string& scratchRoot()
{
    static std::string root;
    return root;
}

void removeScratchRoot()
{
    std::error_code ignored;
    fs::remove_all(scratchRoot(), ignored);
}

bool insideRoot(const char* path)
{
    if (!path || !*path)
        return false;
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path), error);
    if (error)
        return false;
    const std::string text = resolved.string();
    const std::string& root = scratchRoot();
    return text == root ||
           (text.size() > root.size() && text.compare(0, root.size(), root) == 0 && text[root.size()] == '/');
}

class SharedPathCheck : public ::testing::EmptyTestEventListener
{
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const FolderVariable& variable : kFolderVariables) {
            const char* value = std::getenv(variable.name);
            if (!insideRoot(value))
                ADD_FAILURE() << variable.name << " points outside the test's own scratch root "
                              << scratchRoot() << " after the case: " << (value ? value : "(unset)")
                              << " (a folder other tests may share; restore it when the case ends)";
        }
    }
};

bool makeScratchRoot()
{
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/vistrel-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return false;
    std::error_code error;
    scratchRoot() = fs::weakly_canonical(pattern, error).string();
    if (error)
        return false;
    std::atexit(removeScratchRoot);
    for (const FolderVariable& variable : kFolderVariables) {
        const fs::path folder = fs::path(scratchRoot()) / variable.folder;
        fs::create_directories(folder, error);
        // The runtime folder is the owner's alone, as the session's is.
        ::chmod(folder.c_str(), 0700);
        ::setenv(variable.name, folder.c_str(), 1);
    }
    return true;
}

const bool scratchRootMade = [] {
    if (!makeScratchRoot()) {
        std::fprintf(stderr, "could not make the test's scratch root\n");
        std::abort();
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new SharedPathCheck);
    return true;
}();

} // namespace
