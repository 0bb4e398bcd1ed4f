// The ambient cache file "tvkA": a header, then blocks of 188-byte records, one block per
// animation frame (or one for a still). Loading picks the base block (the first of frame 0)
// and the blocks nearest below and above the current frame; saving writes this render's
// records as one block, serialised between processes by a lock file (the path + "l").
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "defs/tvk_options.h"
#include "lighting/tvkAmbient_cache.h"
#include "lighting/tvkGI_parm.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"

namespace
{

constexpr char kMagic[4] = {'t', 'v', 'k', 'A'};
constexpr int32_t kVersion = 1;
constexpr uint32_t kBlockMark = 0x12345678u;
constexpr size_t kRecordSize = sizeof(tvkAmbient_record);
constexpr int kWords = int(kRecordSize / 4);

void put_u32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get_u32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool read_u32(std::FILE* file, uint32_t& value)
{
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4)
        return false;
    value = get_u32(bytes);
    return true;
}

bool write_u32(std::FILE* file, uint32_t value)
{
    unsigned char bytes[4];
    put_u32(bytes, value);
    return std::fwrite(bytes, 1, 4, file) == 4;
}

// Every field of the record is a 32-bit word: written little-endian word by word.
void encode(const tvkAmbient_record& record, unsigned char* out)
{
    uint32_t words[kWords];
    std::memcpy(words, &record, kRecordSize);
    for (int i = 0; i < kWords; ++i)
        put_u32(out + 4 * i, words[i]);
}

void decode(const unsigned char* in, tvkAmbient_record& record)
{
    uint32_t words[kWords];
    for (int i = 0; i < kWords; ++i)
        words[i] = get_u32(in + 4 * i);
    std::memcpy(&record, words, kRecordSize);
}

bool finite_record(const tvkAmbient_record& r)
{
    float values[kWords];
    std::memcpy(values, &r, kRecordSize);
    for (int i = 0; i < kWords; ++i)
        if (i != 1 && !std::isfinite(values[i])) // word 1 is the integer depth
            return false;
    return r.inverse_radius > 0.f;
}

long file_size(std::FILE* file)
{
    const long here = std::ftell(file);
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return end;
}

// The lock file beside the cache file, held with flock for one save. It is never deleted:
// with flock, a deleted lock file lets a second writer lock a new file of the same name.
class Lock_file
{
  public:
    explicit Lock_file(const std::string& path)
    {
        fd = ::open((path + "l").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0660);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Lock_file()
    {
        if (fd >= 0) {
            ::flock(fd, LOCK_UN);
            ::close(fd);
        }
    }
    bool held() const { return fd >= 0; }

  private:
    int fd = -1;
};

constexpr int kNotAmbientFile = -2;

// The file to append to, read-write: an ambient file ("tvkA" header) or a new one made here;
// never another file, a link or anything but a plain file (-1, or kNotAmbientFile with a
// warning).
int open_for_appending(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT)
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0660);
    if (fd < 0)
        return -1;
    struct stat info;
    char magic[4] = {0, 0, 0, 0};
    const bool plain = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    const bool ambient = plain && ::pread(fd, magic, 4, 0) == 4 && std::memcmp(magic, kMagic, 4) == 0;
    if (!ambient) {
        ::close(fd);
        tvk_warning("\"%s\" is not an ambient file: nothing is appended to it\n", path.c_str());
        return kNotAmbientFile;
    }
    return fd;
}

struct Block_choice {
    long base = -1, previous = -1, next = -1;
    int previous_frame = 0, next_frame = 0;
};

} // namespace

bool tvkAmbient_cache::read_block(std::FILE* file, long count_position, float accuracy)
{
    if (std::fseek(file, count_position, SEEK_SET) != 0)
        return false;
    uint32_t raw = 0;
    if (!read_u32(file, raw))
        return false;
    const int32_t count = int32_t(raw);
    if (count < 0) {
        tvk_warning("Something is wrong with the ambient file??\n");
        return false;
    }
    unsigned char bytes[kRecordSize];
    for (int32_t i = 0; i < count; ++i) {
        const size_t got = std::fread(bytes, 1, kRecordSize, file);
        if (got != kRecordSize) {
            tvk_warning("Failed reading ambient file (it is truncated since %d<%d)?\n", int(got),
                        int(kRecordSize));
            return false;
        }
        tvkAmbient_record loaded;
        decode(bytes, loaded);
        if (!finite_record(loaded) || !(min_extent <= 1.8f * accuracy / loaded.inverse_radius))
            continue;
        tvkAmbient_record* record = allocate_record();
        if (!record)
            return false;
        *record = loaded;
        record->origin_mark = -1.f;
        insert(record, accuracy);
    }
    return true;
}

bool tvkAmbient_cache::load(const tvkOptions& options, int frame, float accuracy)
{
    const std::string& path = options.ambient_file;
    if (options.ambient_forbid_reading || options.ambient_file_mode == 'c' || path.empty())
        return false;
    std::FILE* file = tvk_fopen(path.c_str(), "rb");
    if (!file) {
        tvk_warning("Could not open \"%s\" for reading\n", path.c_str());
        return false;
    }
    char magic[4];
    uint32_t version = 0;
    if (std::fread(magic, 1, 4, file) != 4) {
        tvk_warning("Error reading header from \"%s\"\n", path.c_str());
        std::fclose(file);
        return false;
    }
    if (std::memcmp(magic, kMagic, 4) != 0) {
        tvk_warning("\"%s\" is not an ambient file\n", path.c_str());
        std::fclose(file);
        return false;
    }
    if (!read_u32(file, version) || int32_t(version) != kVersion) {
        tvk_warning("Unsupported version for ambient file \"%s\"\n", path.c_str());
        std::fclose(file);
        return false;
    }

    // Scan the blocks' headers; every skip is checked against the file's size.
    const long size = file_size(file);
    Block_choice choice;
    for (;;) {
        uint32_t mark = 0, frame_word = 0, count_word = 0;
        if (!read_u32(file, mark))
            break;
        if (mark != kBlockMark) {
            tvk_warning("Bad identifier in ambient file!\n");
            break;
        }
        if (!read_u32(file, frame_word))
            break;
        const long count_position = std::ftell(file);
        const int32_t block_frame = int32_t(frame_word);
        if (block_frame == 0 && choice.base < 0) {
            choice.base = count_position;
        } else if (block_frame < frame) {
            if (choice.previous < 0 || block_frame > choice.previous_frame) {
                choice.previous = count_position;
                choice.previous_frame = block_frame;
            }
        } else if (block_frame > frame) {
            if (choice.next < 0 || block_frame < choice.next_frame) {
                choice.next = count_position;
                choice.next_frame = block_frame;
            }
        }
        if (!read_u32(file, count_word))
            break;
        // A negative count or one the file cannot hold ends the scan: the block is read as far
        // as it goes, and nothing seeks backwards.
        const int64_t skip = int64_t(int32_t(count_word)) * int64_t(kRecordSize);
        if (int32_t(count_word) < 0 || skip > int64_t(size) - int64_t(std::ftell(file)))
            break;
        if (std::fseek(file, long(skip), SEEK_CUR) != 0) {
            tvk_warning("Cannot read the file (probably trying a network transfer)\n");
            loaded_flag = false;
            std::fclose(file);
            return false;
        }
    }
    for (long position : {choice.base, choice.previous, choice.next})
        if (position >= 0)
            read_block(file, position, accuracy);
    std::fclose(file);
    tvk_info("Loaded ambient cache from \"%s\"\n", path.c_str());
    loaded_flag = true;
    return true;
}

void tvkAmbient_cache::save(const tvkOptions& options, int frame) const
{
    const std::string& path = options.ambient_file;
    const char mode = options.ambient_file_mode;
    if (path.empty() || mode == 'r' || (mode == 'w' && loaded_flag))
        return;
    Lock_file lock(path);
    if (!lock.held()) {
        tvk_warning("Cannot write to ambient file \"%s\" (already in use)", path.c_str());
        return;
    }
    // Appending writes into the file itself (cut back on failure), and only into an ambient
    // file or a new one; 'w' and 'c' write a new file of a unique name beside it and rename it
    // over, so a failed write keeps the old one.
    const bool append = mode == 'a';
    char temporary[4096] = "";
    const int fd =
        append ? open_for_appending(path) : tvk_open_unique_beside(path.c_str(), temporary, sizeof temporary);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "r+b") : nullptr;
    if (!file) {
        if (fd >= 0)
            ::close(fd);
        if (!append && temporary[0])
            std::remove(temporary);
        if (fd != kNotAmbientFile)
            tvk_warning("Could not open \"%s\" for writing\n", path.c_str());
        return;
    }
    const std::string target = append ? path : std::string(temporary);
    const int32_t block_frame = append ? frame : 0;
    long block_start = 8;
    bool ok = true;
    if (append) {
        ok = std::fseek(file, 0, SEEK_END) == 0;
        block_start = std::ftell(file);
        if (block_start == 0) {
            ok = ok && std::fwrite(kMagic, 1, 4, file) == 4 && write_u32(file, uint32_t(kVersion));
            block_start = 8;
        }
    } else {
        ok = std::fwrite(kMagic, 1, 4, file) == 4 && write_u32(file, uint32_t(kVersion));
    }
    ok = ok && std::fseek(file, block_start + 12, SEEK_SET) == 0;
    int32_t written = 0;
    {
        std::lock_guard<std::mutex> guard(record_lock);
        unsigned char bytes[kRecordSize];
        for (const tvkAmbient_record* record : allocation_order) {
            if (!ok)
                break;
            if (record->origin_mark < 0.f || (block_frame > 0 && !(record->importance > 0.9f)))
                continue;
            encode(*record, bytes);
            ok = std::fwrite(bytes, 1, kRecordSize, file) == kRecordSize;
            written += ok ? 1 : 0;
        }
    }
    ok = ok && std::fseek(file, block_start, SEEK_SET) == 0 && write_u32(file, kBlockMark) &&
         write_u32(file, uint32_t(block_frame)) && write_u32(file, uint32_t(written));
    ok = std::fflush(file) == 0 && ok;
    if (!ok && append && ::ftruncate(fileno(file), block_start) != 0)
        tvk_warning("Could not cut \"%s\" back after a failed write\n", path.c_str());
    ok = std::fclose(file) == 0 && ok;
    if (ok && !append && std::rename(target.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        if (!append)
            std::remove(target.c_str());
        tvk_warning("Could not write ambient file \"%s\"; it is left as it was\n", path.c_str());
        return;
    }
    tvk_info("Saved ambient cache to \"%s\"\n", path.c_str());
}

bool tvkAmbient_cache::load(tvkScene* scene, const tvkGI_parm& parm)
{
    const auto* options = scene ? static_cast<const tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
    int frame = 0;
    if (scene)
        tvk_info(scene, tvkINFO_FRAME, &frame);
    return options && load(*options, frame, parm.accuracy);
}

void tvkAmbient_cache::save(tvkScene* scene) const
{
    const auto* options = scene ? static_cast<const tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
    int frame = 0;
    if (scene)
        tvk_info(scene, tvkINFO_FRAME, &frame);
    if (options)
        save(*options, frame);
}
