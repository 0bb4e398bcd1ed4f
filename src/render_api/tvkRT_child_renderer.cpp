/*
 * Runs a configured program as a child process on one scene file, and creates and checks the paths
 * such jobs use. The starter and the program are shared settings guarded by g_lock;
 * tvkRT_start_child_renderer copies both and then works without the lock. tvkRT_set_child_program
 * must have named a program first, or nothing starts.
 */
#include "render_api/tvkRT_child_renderer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

extern char** environ;

namespace
{

std::mutex g_lock;
tvkRT_process_starter g_starter = nullptr;
std::string g_program;

} // namespace

std::string tvkRT_running_program()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    // readlink writes no terminator, so the returned length marks the end.
    return std::string(path, size_t(length));
}

namespace
{

// True says only that the child ended; its exit status is not looked at. A wait interrupted by a
// signal is repeated.
bool wait_for(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool spawn_process(const std::vector<std::string>& arguments, bool wait)
{
    if (arguments.empty() || arguments[0].empty())
        return false;
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // These pointers borrow the strings in arguments, which outlive the spawn call.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // posix_spawn finds the end of the list by this null entry.
    argv.push_back(nullptr);
    // The child inherits nothing but the standard streams.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return false;
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    if (wait)
        return wait_for(pid);
    // Nobody waits for a background render: collect it when it ends so it leaves no zombie.
    std::thread([pid] { wait_for(pid); }).detach();
    return true;
}

} // namespace

void tvkRT_set_process_starter(tvkRT_process_starter starter)
{
    std::lock_guard lock(g_lock);
    g_starter = starter;
}

void tvkRT_set_child_program(const std::string& program)
{
    std::lock_guard lock(g_lock);
    g_program = program;
}

std::vector<std::string> tvkRT_child_arguments(const std::string& program, const std::string& scene_path,
                                               bool wait)
{
    std::vector<std::string> arguments{program, "-render", "-remove"};
    if (wait)
        arguments.emplace_back("-nowait");
    arguments.push_back(scene_path);
    return arguments;
}

std::string tvkRT_new_job_scene_path()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error)
        return {};
    std::string path = (folder / "vistrel-job-XXXXXX.bip").string();
    // The 4 is the length of ".bip": mkstemps replaces the six X's before it and creates the file,
    // which reserves the name.
    const int fd = ::mkstemps(path.data(), 4);
    if (fd < 0)
        return {};
    ::close(fd);
    return path;
}

bool tvkRT_job_scene_path_usable(const std::string& path)
{
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return !path.empty();
}

bool tvkRT_start_child_renderer(const char* scene_path, bool wait)
{
    if (!scene_path || !tvkRT_job_scene_path_usable(scene_path))
        return false;
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(scene_path, error).string();
    if (error)
        return false;
    tvkRT_process_starter starter;
    std::string program;
    {
        // Held only for the copies, so a starter that waits for a long render does not block the
        // setters.
        std::lock_guard lock(g_lock);
        starter = g_starter ? g_starter : spawn_process;
        program = g_program;
    }
    if (program.empty())
        return false;
    return starter(tvkRT_child_arguments(program, absolute, wait), wait);
}
