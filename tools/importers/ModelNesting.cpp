/*
 * Picks a scan by the file's first bytes, or for FBX text also by its extension, and compares the
 * deepest level it finds with the limit. XML and FBX text go through in pieces to scans that keep
 * their state between pieces, zip members are unpacked into a fresh XML scan each, and binary FBX
 * is walked by seeking from record to record. The scans share one open file and move its position,
 * so each one seeks or rewinds before reading. Scanning ends early once the limit is passed, so a
 * reported depth says "too deep", not the file's full depth.
 */
#include "ModelNesting.h"

#include "XmlNesting.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace
{

constexpr char kFbxBinaryMagic[] = "Kaydara FBX Binary  ";
constexpr uint64_t kFbxBinaryHeaderSize = 27;
// The reader takes a file of another extension as FBX when its first bytes name "fbx".
constexpr size_t kFbxTokenSearch = 200;

// Starts at the last byte, the most significant one, and shifts it up as the lower ones follow:
// the two bytes 34 12 (hex) give 0x12, then 0x1234. A size above 8 would push the first bytes
// taken out of the value.
uint64_t little_endian(const unsigned char* bytes, int size)
{
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

// Seeks from the start of the file, so callers need not care where an earlier read left the
// position. A short read counts as a failure, so on true the whole buffer is filled.
bool read_at(std::FILE* file, uint64_t offset, unsigned char* buffer, size_t size)
{
    return fseeko(file, off_t(offset), SEEK_SET) == 0 && std::fread(buffer, 1, size, file) == size;
}

std::string extension_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/model" has no extension, while
    // "a.b/Model.FBX" gives ".fbx", dot included.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool names_fbx(const char* bytes, size_t size)
{
    std::string head(bytes, std::min(size, kFbxTokenSearch));
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return head.find("fbx") != std::string::npos;
}

// Feeds the whole file, from its start, to the scan while its depth stays within the limit.
template <typename Scan> int scan_file(std::FILE* file, Scan& scan, int limit)
{
    // The caller has already read the head of the file to recognise it, and the scan must see
    // those bytes too.
    std::rewind(file);
    std::vector<char> chunk(size_t(1) << 16);
    size_t got = 0;
    // The depth is tested before each read, but a chunk is fed whole, so the result can exceed the
    // limit by more than one.
    while (scan.deepest() <= limit && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0)
        scan.feed(chunk.data(), got);
    return scan.deepest();
}

uint32_t le(const unsigned char* bytes, int size)
{
    return uint32_t(little_endian(bytes, size));
}

// Feeds the XML scan with one member of a zip archive as it unpacks (stored or deflated), while
// it stays within the limit; a member that does not begin as XML is left alone.
void scan_zip_member(std::FILE* file, uint64_t offset, uint32_t packed, int method, XmlNestingScan& scan,
                     int limit)
{
    if (method != 0 && method != 8)
        return;
    std::vector<unsigned char> in(size_t(1) << 16), out(size_t(1) << 16);
    uint64_t left = packed;
    bool first = true;
    // False once the member shows it is no XML.
    auto feed = [&](const unsigned char* bytes, size_t size) {
        // A round of unpacking may yield no bytes; that says nothing about the content, so the XML
        // test waits for the first piece that has some.
        if (size == 0)
            return true;
        if (first && !looks_like_xml(reinterpret_cast<const char*>(bytes), size))
            return false;
        first = false;
        scan.feed(reinterpret_cast<const char*>(bytes), size);
        return true;
    };
    auto next = [&](size_t& got) {
        // What has been consumed so far is packed - left. A member of 100000 bytes is read as
        // 65536 at offset, then 34464 at offset + 65536.
        got = size_t(std::min<uint64_t>(left, in.size()));
        const bool read = read_at(file, offset + (packed - left), in.data(), got);
        left -= got;
        return read;
    };
    size_t got = 0;
    if (method == 0) {
        // The condition does the work, in this order: next() must fill the buffer before feed()
        // looks at it.
        while (left > 0 && scan.deepest() <= limit && next(got) && feed(in.data(), got)) {
        }
        return;
    }
    z_stream stream{};
    // Negative window bits select raw deflate data without a zlib header or checksum, which is how
    // a zip archive stores it; 15 allows the full 32 KB window.
    if (inflateInit2(&stream, -15) != Z_OK)
        return;
    while (scan.deepest() <= limit) {
        // Refilled only when inflate has used up the last piece, since next() overwrites the
        // buffer that next_in points into.
        if (stream.avail_in == 0 && left > 0) {
            if (!next(got))
                break;
            stream.next_in = in.data();
            stream.avail_in = uInt(got);
        }
        // The whole output buffer is offered again each round, so the space used up afterwards is
        // exactly what this round made.
        stream.next_out = out.data();
        stream.avail_out = uInt(out.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const size_t made = out.size() - stream.avail_out;
        // The output is fed before the status is judged, so the bytes that arrive together with
        // Z_STREAM_END still count. Z_BUF_ERROR only means that no progress was possible this
        // round; the last test ends the loop for a member whose data stops short.
        if (!feed(out.data(), made) || (status != Z_OK && status != Z_BUF_ERROR) ||
            (made == 0 && stream.avail_in == 0 && left == 0))
            break;
    }
    inflateEnd(&stream);
}

// The XML members of a zipped model (a zipped COLLADA file), unpacked as the readers unpack them:
// whether none nests deeper than limit. The archive's directory is read within the file; an
// archive whose directory cannot be read is left to the readers, which cannot read it either.
bool zip_members_nesting_within(std::FILE* file, int limit, std::string& reason)
{
    if (std::fseek(file, 0, SEEK_END) != 0)
        return true;
    const off_t size = ftello(file);
    constexpr off_t kEndRecord = 22;
    if (size < kEndRecord)
        return true;
    // The end record, at most a comment's length (65535) from the end.
    const off_t tail = std::min<off_t>(size, kEndRecord + 65535);
    std::vector<unsigned char> end(size_t(tail), 0);
    if (!read_at(file, uint64_t(size - tail), end.data(), end.size()))
        return true;
    // Searches backwards from the last place where a whole 22 byte record fits, so the fields read
    // below lie inside the buffer. With a 1000 byte file, tail is 1000 and the search starts at
    // 978.
    off_t at = tail - kEndRecord;
    while (at >= 0 && le(&end[size_t(at)], 4) != 0x06054b50u)
        --at;
    if (at < 0)
        return true;
    const unsigned char* record = &end[size_t(at)];
    const uint32_t count = le(record + 10, 2);
    const uint32_t directorySize = le(record + 12, 4);
    const uint32_t directoryOffset = le(record + 16, 4);
    // These all-ones values mean that the real numbers stand in the zip64 records, which are not
    // read here.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu) {
        reason = "its zip64 directory cannot be checked";
        return false;
    }
    // Added in 64 bits so that the sum cannot wrap. The test also keeps the buffer allocated next
    // no larger than the file.
    if (uint64_t(directoryOffset) + directorySize > uint64_t(size))
        return true;
    std::vector<unsigned char> directory(directorySize);
    if (!read_at(file, directoryOffset, directory.data(), directory.size()))
        return true;
    size_t position = 0;
    // 46 bytes is the fixed part of a directory entry; the name, extra field and comment follow it
    // with the lengths read below.
    for (uint32_t entry = 0; entry < count && position + 46 <= directory.size(); ++entry) {
        const unsigned char* header = &directory[position];
        if (le(header, 4) != 0x02014b50u)
            break;
        const int method = int(le(header + 10, 2));
        const uint32_t packed = le(header + 20, 4);
        const size_t nameLength = le(header + 28, 2);
        const size_t extraLength = le(header + 30, 2);
        const size_t commentLength = le(header + 32, 2);
        const uint32_t local = le(header + 42, 4);
        if (position + 46 + nameLength > directory.size())
            break;
        const std::string name(reinterpret_cast<const char*>(header + 46), nameLength);
        // Moved on before the member itself is looked at, so that each continue below goes on with
        // the next entry.
        position += 46 + nameLength + extraLength + commentLength;
        unsigned char localHeader[30];
        if (!read_at(file, local, localHeader, sizeof localHeader) || le(localHeader, 4) != 0x04034b50u)
            continue;
        // The local header has its own name and extra field lengths, which may differ from the
        // directory's, so the data's start is worked out from them. A header at 0 with a 9 byte
        // name and no extra field puts the data at 39.
        const uint64_t data = uint64_t(local) + 30 + le(localHeader + 26, 2) + le(localHeader + 28, 2);
        if (data + packed > uint64_t(size))
            continue;
        // A new scan for each member, so an element left open in one does not add to the depth of
        // the next.
        XmlNestingScan scan;
        scan_zip_member(file, data, packed, method, scan, limit);
        if (scan.deepest() > limit) {
            reason = name + ": its elements nest deeper than " + std::to_string(limit) + " levels";
            return false;
        }
    }
    return true;
}

} // namespace

// Only the first byte after the mark and the white space decides; empty or all-blank input gives
// false.
bool looks_like_xml(const char* bytes, size_t size)
{
    size_t i = 0;
    if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)
        i = 3;
    while (i < size && std::isspace(static_cast<unsigned char>(bytes[i])))
        ++i;
    return i < size && bytes[i] == '<';
}

bool looks_like_zip(const char* bytes, size_t size)
{
    return size >= 4 && std::memcmp(bytes, "PK\x03\x04", 4) == 0;
}

// State and depth outlive the call, so a string, comment or scope may begin in one piece and end
// in a later one. "A: { B: { } }" reaches depth 2 and returns to 0.
void FbxTextNestingScan::feed(const char* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        switch (state) {
        case State::Text:
            if (c == '"') {
                state = State::Quoted;
            } else if (c == ';') {
                state = State::Comment;
            } else if (c == '{') {
                if (++depth > deepestDepth)
                    deepestDepth = depth;
            } else if (c == '}' && depth > 0) {
                // Guarded above so that a stray closing brace cannot take the depth below zero and
                // hide later levels.
                --depth;
            }
            break;
        case State::Quoted:
            if (c == '"')
                state = State::Text;
            break;
        case State::Comment:
            if (c == '\n' || c == '\r')
                state = State::Text;
            break;
        }
    }
}

// Walks the records with its own stack of end offsets instead of recursion, so the file's depth
// does not use up the call stack. Property data is stepped over, not read.
int fbx_binary_deepest(std::FILE* file, int limit)
{
    std::fseek(file, 0, SEEK_END);
    const off_t size = ftello(file);
    if (size < 0)
        return 0;
    const uint64_t fileSize = uint64_t(size);
    unsigned char header[kFbxBinaryHeaderSize];
    if (!read_at(file, 0, header, sizeof header))
        return 0;
    // From version 7500 on the three numbers of a record's header take eight bytes each.
    const uint64_t version = little_endian(header + 23, 4);
    const int word = version >= 7500 ? 8 : 4;
    // Three numbers and one byte of name length: 13 bytes with 4 byte words, 25 with 8 byte ones,
    // which is the size of the fields buffer.
    const uint64_t recordHeader = uint64_t(3 * word + 1);
    // The end offsets of the records whose nested lists are being read.
    std::vector<uint64_t> open;
    int deepest = 0;
    uint64_t position = kFbxBinaryHeaderSize;
    for (;;) {
        // One list is closed per pass, since several may end at the same offset.
        if (!open.empty() && position >= open.back()) {
            position = open.back();
            open.pop_back();
            continue;
        }
        unsigned char fields[25];
        if (position + recordHeader > fileSize || !read_at(file, position, fields, size_t(recordHeader)))
            break;
        // The end is an offset from the start of the file, not a length. The second number, at
        // fields + word, is not needed.
        const uint64_t end = little_endian(fields, word);
        const uint64_t propertiesLength = little_endian(fields + 2 * word, word);
        const uint64_t nameLength = fields[3 * word];
        if (end == 0) {
            // The empty record that closes a list; the top level's ends the file's records.
            if (open.empty())
                break;
            position += recordHeader;
            continue;
        }
        // Where a nested list would begin. With 4 byte words, a record at 27 with a 5 byte name
        // and 10 bytes of properties gives 27 + 13 + 5 + 10 = 55: an end of 55 means no list, an
        // end of 100 opens a level.
        const uint64_t nested = position + recordHeader + nameLength + propertiesLength;
        // A record must end after it starts, within the file and within the record that encloses
        // it.
        if (end <= position || end > fileSize || nested > end || (!open.empty() && end > open.back()))
            break;
        if (nested < end) {
            open.push_back(end);
            deepest = std::max(deepest, int(open.size()));
            // Levels open one at a time, so for a limit of zero or more neither the result nor the
            // stack goes beyond limit + 1.
            if (deepest > limit)
                break;
            position = nested;
        } else {
            position = end;
        }
    }
    return deepest;
}

bool model_nesting_within(const std::string& path, int limit, std::string& reason)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        reason = "cannot open the file";
        return false;
    }
    char head[4096];
    const size_t got = std::fread(head, 1, sizeof head, file);
    int deepest = 0;
    const char* what = "its elements";
    // The binary header is tested first, because its text also contains "fbx" and would otherwise
    // send the file to the text scan. The array's terminating zero is left out of the comparison.
    if (got >= kFbxBinaryHeaderSize && std::memcmp(head, kFbxBinaryMagic, sizeof kFbxBinaryMagic - 1) == 0) {
        deepest = fbx_binary_deepest(file, limit);
        what = "its records";
    } else if (looks_like_xml(head, got)) {
        XmlNestingScan scan;
        deepest = scan_file(file, scan, limit);
    } else if (looks_like_zip(head, got)) {
        // Returns directly because the reason, which may name the member, is already set.
        const bool within = zip_members_nesting_within(file, limit, reason);
        std::fclose(file);
        return within;
    } else if (extension_of(path) == ".fbx" || names_fbx(head, got)) {
        FbxTextNestingScan scan;
        deepest = scan_file(file, scan, limit);
        what = "its scopes";
    }
    // A file that matched none of the kinds arrives here with depth 0 and passes for any limit of
    // zero or more.
    std::fclose(file);
    if (deepest > limit) {
        reason = std::string(what) + " nest deeper than " + std::to_string(limit) + " levels";
        return false;
    }
    return true;
}
