#include "render_api/tvkRT_replaced_file.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "image/tvk_safe_file.h"

namespace
{

// The old content of a destination, kept under a hidden name beside it until the pair is in.
class Kept_original
{
  public:
    explicit Kept_original(const std::string& path) : m_path(path)
    {
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            return; // nothing to keep: putting back removes the new file
        m_usable = false;
        if (!std::filesystem::is_regular_file(path, error))
            return;
        // A second name for the old file beside it: nothing is copied, the rename back is
        // atomic, and link never replaces a name that is there already.
        const std::filesystem::path destination(path);
        std::string stem(1, '.');
        stem += destination.filename().string();
        stem += ".kept.";
        stem += std::to_string(::getpid());
        for (int attempt = 0; attempt < 100 && !m_held; ++attempt) {
            m_copy = (destination.parent_path() / (stem + "." + std::to_string(attempt))).string();
            m_held = ::link(path.c_str(), m_copy.c_str()) == 0;
            if (!m_held && errno != EEXIST)
                break;
        }
        m_usable = m_held;
    }
    ~Kept_original()
    {
        if (m_held)
            ::unlink(m_copy.c_str());
    }
    Kept_original(const Kept_original&) = delete;
    Kept_original& operator=(const Kept_original&) = delete;

    // Whether the destination can be put back as it was (it had no file, or one is held).
    bool usable() const { return m_usable; }
    void put_back()
    {
        if (m_held) {
            m_held = ::rename(m_copy.c_str(), m_path.c_str()) != 0;
            return;
        }
        ::unlink(m_path.c_str());
    }

  private:
    std::string m_path;
    std::string m_copy;
    bool m_held = false;
    bool m_usable = true;
};

} // namespace

tvkRT_replaced_file::tvkRT_replaced_file() = default;

tvkRT_replaced_file::~tvkRT_replaced_file()
{
    if (m_stream)
        std::fclose(m_stream);
}

bool tvkRT_replaced_file::open(const char* path, bool users_file)
{
    if (!path || !*path || m_file)
        return false;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    m_path = path;
    m_file = std::make_unique<tvkSafe_file>(path, users_file ? tvkSafe_file::Target::users_file
                                                             : tvkSafe_file::Target::path);
    if (!m_file->open())
        return false;
    const int fd = ::dup(m_file->fd());
    m_stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!m_stream && fd >= 0)
        ::close(fd);
    return m_stream != nullptr;
}

bool tvkRT_replaced_file::finish(bool writes_ok)
{
    if (!m_stream)
        return false;
    FILE* stream = m_stream;
    m_stream = nullptr;
    bool ok = writes_ok && std::fflush(stream) == 0 && !std::ferror(stream);
    ok = ok && ::fsync(::fileno(stream)) == 0;
    ok = std::fclose(stream) == 0 && ok;
    if (!ok)
        m_file.reset(); // removes the temporary file
    return ok;
}

bool tvkRT_replaced_file::commit(bool writes_ok)
{
    return finish(writes_ok) && m_file->commit();
}

bool tvkRT_replaced_file::commit_pair(tvkRT_replaced_file& first, tvkRT_replaced_file& second)
{
    const bool first_written = first.finish(true);
    const bool second_written = second.finish(true);
    if (!first_written || !second_written)
        return false;
    Kept_original original(first.m_path);
    if (!original.usable() || !first.m_file->commit())
        return false;
    if (second.m_file->commit())
        return true;
    original.put_back();
    return false;
}
