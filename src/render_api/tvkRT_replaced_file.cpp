#include "render_api/tvkRT_replaced_file.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "image/tvk_safe_file.h"

tvkRT_replaced_file::tvkRT_replaced_file() = default;

tvkRT_replaced_file::~tvkRT_replaced_file()
{
    if (m_stream)
        std::fclose(m_stream);
}

bool tvkRT_replaced_file::open(const char* path)
{
    if (!path || !*path || m_file)
        return false;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    m_file = std::make_unique<tvkSafe_file>(path);
    if (!m_file->open())
        return false;
    const int fd = ::dup(m_file->fd());
    m_stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!m_stream && fd >= 0)
        ::close(fd);
    return m_stream != nullptr;
}

bool tvkRT_replaced_file::commit(bool writes_ok)
{
    if (!m_stream)
        return false;
    FILE* stream = m_stream;
    m_stream = nullptr;
    bool ok = writes_ok && std::fflush(stream) == 0 && !std::ferror(stream);
    ok = std::fclose(stream) == 0 && ok;
    return ok && m_file->commit();
}
