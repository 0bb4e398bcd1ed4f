/*
 * Replaces a file in one step: data goes to a uniquely named temporary in the same folder, which
 * is renamed over the destination. The order is open(), writing through the descriptor or
 * temporary path, then commit(). fd_ and temporary_ record what still has to be cleaned up, and
 * discard() works from them after a failure or on destruction.
 */
#include "image/tvk_safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace
{

// Keeps the slash: "/out/a.png" gives "/out/", while a bare "a.png" gives nothing and so stays
// relative to the working directory.
std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

std::string base_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process id separates processes and the atomic counter separates calls and threads within
// one. The longest result is 35 characters, well inside the buffer.
std::string unique_suffix()
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}());
    char text[64];
    std::snprintf(text, sizeof text, ".%d.%u.%08x.tmp", int(getpid()), counter.fetch_add(1),
                  unsigned(random()));
    return text;
}

} // namespace

tvkSafe_file::tvkSafe_file(std::string destination, Target target)
    : destination_(std::move(destination)), target_(target)
{
}

tvkSafe_file::~tvkSafe_file()
{
    discard();
}

void tvkSafe_file::follow_link()
{
    struct stat link_status {
    };
    if (::lstat(destination_.c_str(), &link_status) != 0 || !S_ISLNK(link_status.st_mode))
        return;
    // A link whose file is missing stays a path of its own: it is replaced as before.
    if (char* resolved = ::realpath(destination_.c_str(), nullptr)) {
        // Must happen before open() builds the temporary name, so that the temporary lands in the
        // real file's folder.
        destination_ = resolved;
        std::free(resolved);
    }
}

bool tvkSafe_file::keep_mode()
{
    struct stat old_status {
    };
    if (::stat(destination_.c_str(), &old_status) != 0 || !S_ISREG(old_status.st_mode))
        return true; // a new file takes the usual mode
    if (::fchmod(fd_, old_status.st_mode & 07777) == 0)
        return true;
    // Read errno before discard(), whose close and unlink may change it.
    error_ = std::strerror(errno);
    discard();
    return false;
}

bool tvkSafe_file::open()
{
    if (target_ == Target::users_file)
        follow_link();
    // Hidden name in the destination's folder, so the final rename stays on one file system.
    const std::string stem = folder_of(destination_) + "." + base_of(destination_).substr(0, 200);
    // Only a name collision is worth another try; a missing or read-only folder ends the loop at
    // once. O_EXCL guarantees that an existing file is never opened.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = stem + unique_suffix();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            return target_ != Target::users_file || keep_mode();
        if (errno != EEXIST)
            break;
    }
    error_ = std::strerror(errno);
    temporary_.clear();
    return false;
}

bool tvkSafe_file::commit()
{
    if (fd_ < 0) {
        error_ = "file not open";
        return false;
    }
    // Data reaches the disk before the rename, so a crash should not leave the final name on
    // unwritten contents.
    if (::fsync(fd_) != 0) {
        error_ = std::strerror(errno);
        discard();
        return false;
    }
    const int fd = fd_;
    // Cleared before closing, so that discard() cannot close the same number twice.
    fd_ = -1;
    if (::close(fd) != 0) {
        error_ = std::strerror(errno);
        discard();
        return false;
    }
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        error_ = std::strerror(errno);
        discard();
        return false;
    }
    // The temporary name is gone after the rename; forgetting it leaves the destructor nothing to
    // unlink.
    temporary_.clear();
    return true;
}

// Safe to repeat, since both members are reset.
void tvkSafe_file::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}
