/*
 * Decides from the first bytes of a scene file whether it can be loaded, and puts its folder on
 * the search path. Two checks share one probe with different prefix lengths; the version check
 * parses the header itself.
 */
#include "render_api/tvkRT_scene_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "language/tvk_scene_header.h"
#include "runtime/tvk_files.h"

int tvkRT_check_scene_file(const char* path)
{
    return tvk_scene_file_probe(path, 200, 16);
}

int tvkRT_check_loader_header(const char* path)
{
    return tvk_scene_file_probe(path, 400, 16);
}

int tvkRT_check_scene_version(const char* path)
{
    FILE* file = path ? tvk_fopen(path, "rb") : nullptr;
    if (!file)
        return 4;
    char text[201] = {};
    const size_t got = fread(text, 1, 200, file);
    fclose(file);
    if (got < 8)
        return 5;
    text[got] = '\0';
    // In "//---tarvik:tsk:7---" strtol starts after the second colon, reads 7 and stops at the
    // dash. A text without two colons and a later dash returns 0.
    const char* first = std::strchr(text, ':');
    const char* second = first ? std::strchr(first + 1, ':') : nullptr;
    const char* dash = second ? std::strchr(second + 1, '-') : nullptr;
    if (!dash)
        return 0;
    const long version = std::strtol(second + 1, nullptr, 10);
    return version > tvk_scene_language_version ? 11 : 0;
}

void tvkRT_add_scene_folder_to_search_path(const char* scene_path)
{
    if (!scene_path || !*scene_path)
        return;
    // Made absolute first, because a bare file name has an empty parent path.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(scene_path, error).parent_path();
    if (!error && std::filesystem::is_directory(folder, error))
        tvk_add_path_first(folder.c_str());
}
