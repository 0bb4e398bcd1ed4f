/*
 * Runs one child program at a time and collects its exit status exactly once. The mutex guards
 * pid, pidfd and last; a positive pid means a child not yet reaped, and finish and kill both end
 * in reap, which resets it. finish does its long wait without the lock, so kill can run on another
 * thread meanwhile; it then compares pid with the child it began with and returns the stored
 * outcome if that one is gone.
 */
#include "VImporterProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace
{

constexpr int kPollStepMs = 10;

// Gives -1 where the system call is unknown or fails; finish then checks the child in short steps
// instead.
int open_pidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        return int(fd);
    }
#endif
    (void)pid;
    return -1;
}

// Whether the child has ended, without reaping it.
bool has_ended(pid_t pid)
{
    // WNOWAIT leaves the status for reap to collect. The record is zeroed because waitid also
    // succeeds for a child still running, and si_pid then stays 0.
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

void wait_step()
{
    const timespec step{0, kPollStepMs * 1000000L};
    ::nanosleep(&step, nullptr);
}

} // namespace

VImporterProcess::~VImporterProcess()
{
    kill();
    if (pidfd >= 0)
        ::close(pidfd);
}

bool VImporterProcess::open_pipe(FILE** readStream, int* writeFd)
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    *readStream = ::fdopen(fds[0], "rb");
    if (!*readStream) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    *writeFd = fds[1];
    return true;
}

bool VImporterProcess::start(const std::string& program, const std::vector<std::string>& arguments,
                             int outputFd, int errorFd)
{
    std::lock_guard<std::mutex> lock(mutex);
    // reap leaves this descriptor open, since finish may be polling it without the lock.
    if (pidfd >= 0)
        ::close(pidfd);
    pidfd = -1;
    pid = -1;
    last = {};

    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy made by dup2 is not close-on-exec, so the child keeps it although the pipe's own
    // descriptors close.
    if (outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    if (errorFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    pid_t child = -1;
    const int failed = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Only the child holds the write end now: its exit ends the reader's stream.
    if (outputFd >= 0)
        ::close(outputFd);
    if (failed != 0)
        return false;
    pid = child;
    pidfd = open_pidfd(child);
    return true;
}

bool VImporterProcess::running() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return pid > 0;
}

VImporterProcess::Outcome VImporterProcess::finish(int limitMs)
{
    pid_t child;
    int fd;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (pid <= 0)
            return last;
        child = pid;
        fd = pidfd;
    }
    // Wait outside the lock: a cancel may kill the child meanwhile.
    if (fd >= 0) {
        pollfd entry{fd, POLLIN, 0};
        while (::poll(&entry, 1, limitMs) < 0 && errno == EINTR) {
        }
    } else {
        // With a limit of 25 the checks come at 0, 10 and 20 ms, and the wait ends after about 30
        // ms.
        for (int waited = 0; limitMs < 0 || waited < limitMs; waited += kPollStepMs) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (pid != child || has_ended(child))
                    break;
            }
            wait_step();
        }
    }
    std::lock_guard<std::mutex> lock(mutex);
    if (pid != child)
        return last;
    // Checked again under the lock, so a child that ended just at the limit is not reported as
    // killed. Being unreaped, its pid cannot belong to another process yet.
    bool killedNow = false;
    if (!has_ended(child)) {
        ::kill(child, SIGKILL);
        killedNow = true;
    }
    return reap(killedNow);
}

void VImporterProcess::kill()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    reap(true);
}

VImporterProcess::Outcome VImporterProcess::reap(bool killedByUs)
{
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    Outcome outcome;
    // Test ended before exitCode: a failed waitpid leaves both codes at 0. Exit code 3 gives
    // exitCode 3 and signal 0; SIGKILL gives signal 9 and exitCode 0.
    outcome.ended = done == pid;
    outcome.killed = killedByUs;
    if (outcome.ended && WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else if (outcome.ended && WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    pid = -1;
    last = outcome;
    return outcome;
}
