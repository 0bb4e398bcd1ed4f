#include "image/tvk_safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{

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

tvkSafe_file::tvkSafe_file(std::string destination) : destination_(std::move(destination)) {}

tvkSafe_file::~tvkSafe_file()
{
    discard();
}

bool tvkSafe_file::open()
{
    // Hidden name in the destination's folder, so the final rename stays on one file system.
    const std::string stem = folder_of(destination_) + "." + base_of(destination_).substr(0, 200);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary_ = stem + unique_suffix();
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            return true;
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
    if (::fsync(fd_) != 0) {
        error_ = std::strerror(errno);
        discard();
        return false;
    }
    const int fd = fd_;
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
    temporary_.clear();
    return true;
}

void tvkSafe_file::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}
