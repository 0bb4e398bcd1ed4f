/*
 * Wraps file, descriptor, environment and directory calls so that null arguments and short buffers
 * end in a failure value, and keeps a process-wide list of folders in which files are looked up by
 * name. Folders are added at the end or the front of that list, and tvk_fpath tries them in order.
 * One mutex guards the list and is held only while it is read or changed. Text results go into
 * buffers owned by the caller.
 */
#include "tvk_files.h"

#include "tvk_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Invariant: each entry of folders points at a string in texts, and strings are neither removed
// nor edited. Reordering therefore moves pointers only.
struct SearchPath {
    std::mutex mutex;
    std::deque<std::string> texts;           // a deque keeps the texts in place as it grows
    std::vector<const std::string*> folders; // the search order, each text once

    // Call with the mutex held. Texts are compared exactly, so "data" and "data/" count as two
    // folders.
    std::vector<const std::string*>::iterator find(const char* folder)
    {
        return std::find_if(folders.begin(), folders.end(),
                            [folder](const std::string* text) { return *text == folder; });
    }
};

// A function-local static is built on first use, and the language makes that safe between threads,
// so folders can be added even during static initialisation.
SearchPath& search_path()
{
    static SearchPath path;
    return path;
}

// Copies text into out when it fits with its terminator.
bool copy_text(const std::string& text, char* out, size_t size)
{
    // The terminator counts: "abc" needs a size of 4. On failure out is left untouched.
    if (!out || text.size() + 1 > size)
        return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

void clear_text(char* out, size_t size)
{
    if (out && size > 0)
        out[0] = '\0';
}

// stat follows symbolic links, so a link to a file counts and a dangling one does not. Anything
// that is not a directory passes, devices and pipes included.
bool is_existing_file(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// "r+" does not count, although it permits writing: it needs a file that is already there, so
// creating folders for it would be pointless.
bool is_write_mode(const char* mode)
{
    return mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a'));
}

std::string join(const std::string& folder, const char* name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

} // namespace

FILE* tvk_fopen(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    std::string c_mode;
    // The letter t is no standard mode character, so it is dropped: "rt" becomes "r" and "w+t"
    // becomes "w+".
    for (const char* c = mode; *c; ++c)
        if (*c != 't')
            c_mode += *c;
    return std::fopen(path, c_mode.c_str());
}

FILE* tvk_fopen_path(const char* path, const char* mode)
{
    if (!path || !mode)
        return nullptr;
    if (is_write_mode(mode)) {
        const fs::path parent = fs::path(path).parent_path();
        std::error_code ignored; // a failure shows when the file itself cannot be opened
        if (!parent.empty())
            fs::create_directories(parent, ignored);
    }
    return tvk_fopen(path, mode);
}

size_t tvk_fread(void* buffer, size_t size, size_t count, FILE* file)
{
    return file ? std::fread(buffer, size, count, file) : 0;
}

size_t tvk_fwrite(const void* buffer, size_t size, size_t count, FILE* file)
{
    return file ? std::fwrite(buffer, size, count, file) : 0;
}

int tvk_fclose(FILE* file)
{
    return file ? std::fclose(file) : EOF;
}

int tvk_open(const char* path, int flags, int mode)
{
    if (!path)
        return -1;
    // O_CLOEXEC is always added, so the descriptor does not leak into programs started by exec.
    return ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode));
}

// On success the caller owns the descriptor and the file, whose path is in name. On each failure
// name is an empty string, provided it has room for one.
int tvk_open_unique_beside(const char* path, char* name, size_t size)
{
    if (!name || size == 0)
        return -1;
    name[0] = '\0';
    if (!path || !path[0])
        return -1;
    const int length = std::snprintf(name, size, "%s.XXXXXX", path);
    // snprintf returns the length it wanted without the terminator, so equality already means
    // truncation: "a/b" gives 10 characters and needs a size of 11. A cut template would lose its
    // X's, which mkostemp requires at the end.
    if (length < 0 || size_t(length) >= size) {
        name[0] = '\0';
        return -1;
    }
    // Replaces the X's in place and creates the file in one step, so two callers cannot end up
    // with the same name.
    const int fd = ::mkostemp(name, O_CLOEXEC);
    if (fd < 0) {
        name[0] = '\0';
        return -1;
    }
    ::fchmod(fd, 0660);
    return fd;
}

int tvk_close(int fd)
{
    return fd >= 0 ? ::close(fd) : -1;
}

// The result tells only whether the variable is set; a value too long is cut without notice. With
// size 4, "abcdef" gives "abc" and true. A null buffer merely tests for presence.
bool tvk_getenv(const char* name, char* buffer, size_t size)
{
    if (buffer && size > 0)
        std::memset(buffer, 0, size);
    const char* value = name ? std::getenv(name) : nullptr;
    if (!value)
        return false;
    // Copying at most size - 1 bytes leaves the last zero from the memset as terminator.
    if (buffer && size > 0)
        std::memcpy(buffer, value, std::min(std::strlen(value), size - 1));
    return true;
}

void tvk_add_path(const char* folder)
{
    if (!folder || !*folder)
        return;
    SearchPath& path = search_path();
    std::lock_guard lock(path.mutex);
    if (path.find(folder) == path.folders.end())
        path.folders.push_back(&path.texts.emplace_back(folder));
}

void tvk_add_path_first(const char* folder)
{
    if (!folder || !*folder)
        return;
    SearchPath& path = search_path();
    std::lock_guard lock(path.mutex);
    const auto found = path.find(folder);
    // Moves a known folder to the front and keeps the order of the others: with C found in A, B, C
    // the result is C, A, B.
    if (found != path.folders.end())
        std::rotate(path.folders.begin(), found, found + 1);
    else
        path.folders.insert(path.folders.begin(), &path.texts.emplace_back(folder));
}

const char* tvk_get_path(int index)
{
    SearchPath& path = search_path();
    std::lock_guard lock(path.mutex);
    if (index < 0 || static_cast<size_t>(index) >= path.folders.size())
        return nullptr;
    // The pointer stays valid after the lock is released, because later additions neither move nor
    // change the string. An index, however, may name another folder once one is put in front.
    return path.folders[static_cast<size_t>(index)]->c_str();
}

bool tvk_fpath(const char* name, char* out, size_t size)
{
    if (!name || !*name)
        return false;
    if (name[0] == '/')
        return is_existing_file(name) && copy_text(name, out, size);

    // The candidates are copied under the lock and tested after it, so slow file system calls do
    // not hold up other threads.
    std::vector<std::string> candidates;
    {
        SearchPath& path = search_path();
        std::lock_guard lock(path.mutex);
        for (const std::string* folder : path.folders)
            candidates.push_back(join(*folder, name));
    }
    // The bare name comes last, so the current directory is used only when no listed folder has
    // the file.
    candidates.emplace_back(name);
    // A match too long for out is passed over and the search goes on, so false can also mean that
    // the buffer was too small.
    for (const std::string& candidate : candidates)
        if (is_existing_file(candidate) && copy_text(candidate, out, size))
            return true;
    return false;
}

char* tvk_cwd(char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return nullptr;
    if (!::getcwd(buffer, size)) {
        // getcwd leaves the contents undefined when it fails, for instance on a short buffer, so
        // the text is emptied.
        buffer[0] = '\0';
        return nullptr;
    }
    return buffer;
}

bool tvk_find_directory_of_executable(const char* locator, char* out, size_t size)
{
    std::error_code error;
    // On Linux this link names the running program, whatever the current directory or PATH; a
    // program at /opt/x/bin/app gives /opt/x/bin.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !copy_text(program.parent_path().string(), out, size)) {
        clear_text(out, size);
        return false;
    }
    return true;
}

const char* tvk_get_filename_from_path(const char* path)
{
    if (!path)
        return nullptr;
    const char* slash = std::strrchr(path, '/');
    // Points into path itself, so it lives only as long as that does. "a/b.txt" gives "b.txt" and
    // "a/" gives an empty string.
    return slash ? slash + 1 : path;
}

// Writes the names back to back, each with its terminator, and returns how many were written: "a"
// and "bc" take 5 bytes and give 2. No extra terminator marks the end, so readers must go by the
// count.
int tvk_directory_files(const char* folder, char* buffer, size_t size)
{
    clear_text(buffer, size);
    if (!folder || !buffer)
        return -1;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return -1;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : entries) {
        std::error_code type_error;
        // is_directory returns false on an error, so an entry whose type cannot be read is still
        // listed.
        if (!entry.is_directory(type_error))
            names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting makes the listing repeatable and decides
    // which names survive truncation.
    std::sort(names.begin(), names.end());

    size_t used = 0;
    int written = 0;
    for (const std::string& name : names) {
        // Stops at the first name that does not fit, even if a shorter one follows, so the result
        // is an unbroken start of the sorted list.
        if (used + name.size() + 1 > size) {
            tvk_warning("Listing of \"%s\" truncated after %d names\n", folder, written);
            break;
        }
        std::memcpy(buffer + used, name.c_str(), name.size() + 1);
        used += name.size() + 1;
        ++written;
    }
    return written;
}
