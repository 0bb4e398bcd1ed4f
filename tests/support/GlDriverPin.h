// Keeps the GL driver loaded to the end of a test program.
//
// Mesa's DRI driver keeps heap blocks (its configuration strings among them) reachable only from
// its own static data, and the driver is unloaded when the application object closes the X
// display. LeakSanitizer checks at exit, after that: the blocks would look lost, from a module
// no longer there to be named. Kept loaded, they stay reachable and nothing is reported, while
// blocks our own code loses still are.
#pragma once
#include <dlfcn.h>
#include <link.h>

#include <cstring>

// Marks every loaded Mesa driver module never to be unloaded; returns how many there were.
// Call while the display is open (before the application object goes).
inline int keepGlDriversLoaded()
{
    int kept = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* count) {
            const char* path = info->dlpi_name;
            const char* slash = path ? std::strrchr(path, '/') : nullptr;
            const char* name = slash ? slash + 1 : path;
            const size_t length = name ? std::strlen(name) : 0;
            // "swrast_dri.so", "iris_dri.so", ...; newer Mesa puts the drivers in "libgallium-<version>.so".
            const bool driver = (length > 7 && std::strcmp(name + length - 7, "_dri.so") == 0) ||
                                (name && std::strncmp(name, "libgallium", 10) == 0);
            // RTLD_NOLOAD: only marks the module already there; the handle is never closed.
            if (driver && dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
                ++*static_cast<int*>(count);
            return 0;
        },
        &kept);
    return kept;
}
