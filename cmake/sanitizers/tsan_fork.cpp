// Preloaded into the ThreadSanitizer application runs (scripts/test --tsan-app), never linked
// into a program. Qt 6.4 starts a QProcess child with clone(CLONE_VM | CLONE_VFORK): the child
// runs in the parent's memory, on the parent thread's sanitizer state, until it execs. The
// sanitizer hooks it calls there leave that state changed, and from then on the sanitizer misses
// the starting thread's lock hand-overs and reports them as races (one QProcess start before
// a mutex-protected hand-over is enough). Such clones become a plain fork(), which the sanitizer
// follows; every other clone (threads) goes to the C library unchanged. Built without the
// sanitizer, so the programs that are not instrumented can load it too.
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int clone(int (*entry)(void*), void* stack, int flags, void* argument, ...)
{
    va_list more;
    va_start(more, argument);
    auto* parent_tid = va_arg(more, pid_t*);
    void* tls = va_arg(more, void*);
    auto* child_tid = va_arg(more, pid_t*);
    va_end(more);

    const bool vfork_like = (flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD);
    if (vfork_like) {
        const pid_t child = fork();
        if (child == 0)
            _exit(entry(argument));
        // The caller asked for a descriptor of the child where the kernel would have put it.
        if (child > 0 && (flags & CLONE_PIDFD))
            *parent_tid = static_cast<pid_t>(syscall(SYS_pidfd_open, child, 0));
        return child;
    }
    using Clone = int (*)(int (*)(void*), void*, int, void*, ...);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    return next(entry, stack, flags, argument, parent_tid, tls, child_tid);
}
