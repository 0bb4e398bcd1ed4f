// One importer program run as a child process: started from an argument array (no shell),
// its standard output on a pipe the caller reads as a C stream, waited for with a limit,
// killed on cancel. Every descriptor is close-on-exec, so no other child keeps the pipe open.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class VImporterProcess
{
  public:
    // How a program ended.
    struct Outcome {
        bool ended = false;  // it ended on its own (or was killed by us) and was reaped
        bool killed = false; // we ended it (cancel, or still running after the limit)
        int exitCode = 0;    // when it exited
        int signal = 0;      // when a signal ended it
    };

    VImporterProcess() = default;
    ~VImporterProcess();
    VImporterProcess(const VImporterProcess&) = delete;
    VImporterProcess& operator=(const VImporterProcess&) = delete;

    // A pipe for a program's output: the read end as a stream ("rb", the caller closes it),
    // the write end as a descriptor for start. False when none can be made.
    static bool open_pipe(FILE** readStream, int* writeFd);
    // Starts program (a full path) with the arguments (argument 0 included). Its standard output
    // is outputFd, which start closes in this process; -1: this process's. Its standard error is
    // errorFd (left open for the caller), -1: this process's. False when it cannot be executed.
    bool start(const std::string& program, const std::vector<std::string>& arguments, int outputFd,
               int errorFd = -1);
    bool running() const;
    // Waits for the program to end, at most limitMs (negative: no limit); one still running
    // then is killed. The child is reaped either way.
    Outcome finish(int limitMs);
    // Kills a running program and reaps it; the pipe's reader then sees the end of its stream.
    void kill();

  private:
    Outcome reap(bool killedByUs);

    mutable std::mutex mutex;
    pid_t pid = -1;
    int pidfd = -1;
    Outcome last;
};
