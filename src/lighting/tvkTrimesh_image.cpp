/*
 * Converts a tvkTrimesh_image to and from the binary tvkT format. Writing emits a 40-byte version
 * 2 header followed by tagged, sized chunks into a temporary target that is committed only after
 * every step has succeeded. Reading checks the signature, takes the byte-swap flag and version
 * from the header and lets the version 1 or version 2 reader fill the image through a Reader that
 * tracks the bytes left. Only then are the arrays swapped and checked against the counts, in that
 * order, because the checks need native values. A result below 1 from parsing or checking frees
 * the image, so partly read arrays do not reach the caller.
 */
#include "lighting/tvkTrimesh_image.h"

#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "image/tvk_safe_file.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"

namespace
{

// These values are stored in files, so changing one makes existing files unreadable. Material ids
// have two forms: tag 7 with one byte per triangle, which is only read, and tag 13 with two bytes,
// which is also written. read_version2 relies on tag_materials being the largest value and on 9
// being unassigned.
enum Tag : int32_t {
    tag_vertices = 1,
    tag_triangles = 2,
    tag_normals = 3,
    tag_textures = 4,
    tag_motion_vectors = 5,
    tag_colors = 6,
    tag_byte_materials = 7,
    tag_names = 8,
    tag_smoothing_groups = 10,
    tag_texture_triangles = 11,
    tag_normal_triangles = 12,
    tag_materials = 13
};

uint32_t swap32(uint32_t v)
{
    // Each term moves one byte: 0x11223344 gives 0x11, 0x2200, 0x330000 and 0x44000000, which
    // combine to 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}
uint16_t swap16(uint16_t v)
{
    // The operand is promoted to int, so the cast is what drops the excess high byte: 0x1234 gives
    // 0x12 | 0x123400, cut to 0x3412.
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

int32_t swapped(int32_t v)
{
    // Goes through unsigned because right-shifting a negative int would smear its sign bit into
    // the other bytes.
    return static_cast<int32_t>(swap32(static_cast<uint32_t>(v)));
}

// Swaps `count` 32-bit words in place (floats and ints alike).
void swap_words(void* data, int64_t count)
{
    // Optional arrays may be absent while their count is still set, as with colours, which are
    // counted by vertex_count.
    if (!data)
        return;
    auto* words = static_cast<uint32_t*>(data);
    for (int64_t i = 0; i < count; ++i)
        words[i] = swap32(words[i]);
}

// Takes the pointer by reference and clears it, so a later null test sees the array as absent and
// a second free cannot hit the same block.
template <typename T> void free_array(T*& p)
{
    tvk_free(p);
    p = nullptr;
}

// ------------------------------------------------------------------------------------------
// Writing

struct Writer {
    FILE* file;
    bool ok = true;

    // Writes the tag, the byte count including padding, the data and then the zero padding. A size
    // outside 1 to INT32_MAX is skipped with a warning and leaves ok true, so the remaining chunks
    // still follow; at 12 bytes each, 178,956,970 vertices is the most that fits. Padding may not
    // exceed the 8 bytes of `zeros`.
    void chunk(int32_t tag, const void* data, int64_t size, int64_t padding = 0)
    {
        const int64_t total = size + padding;
        if (total < 1 || total > INT32_MAX) {
            tvk_warning("Cannot write %d bytes of tag %d\n", static_cast<int>(total), tag);
            return;
        }
        const int32_t words[2] = {tag, static_cast<int32_t>(total)};
        if (tvk_fwrite(words, sizeof words, 1, file) != 1) {
            tvk_warning("Failed writing tag data\n");
            // ok is never set back to true, so one failed write makes write_chunks return false
            // even if later chunks succeed.
            ok = false;
            return;
        }
        static const char zeros[8] = {};
        if ((size > 0 && tvk_fwrite(data, size_t(size), 1, file) != 1) ||
            (padding > 0 && tvk_fwrite(zeros, size_t(padding), 1, file) != 1)) {
            tvk_warning("Failed writing %d bytes of data (tag %d)\n", static_cast<int>(total), tag);
            ok = false;
        }
    }
};

void bounding_box(const tvkTrimesh_image& image, float box[6])
{
    // The box starts inverted, minimum at 1e30 and maximum at -1e30, so that the first ordinary
    // coordinate replaces both. The layout is min x, y, z and then max x, y, z. Without vertices
    // it would stay inverted, which the caller rules out beforehand.
    for (int axis = 0; axis < 3; ++axis) {
        box[axis] = 1e30f;
        box[axis + 3] = -1e30f;
    }
    for (int32_t v = 0; v < image.vertex_count; ++v)
        for (int axis = 0; axis < 3; ++axis) {
            const float c = image.vertices[3 * v + axis];
            if (c < box[axis])
                box[axis] = c;
            if (c > box[axis + 3])
                box[axis + 3] = c;
        }
}

// The names chunk: n, n entries {slot, offset}, then the names with their terminating zeros.
std::vector<char> names_chunk(const tvkTrimesh_image& image)
{
    // Only slots with a name are stored. For slot 0 "ab" and slot 3 "c", the table takes 4 + 2 * 8
    // = 20 bytes and the text 3 + 2 = 5, with entries {0, 0} and {3, 3}, 25 bytes in all. Offsets
    // count from the end of the table, which is how read_names resolves them.
    std::vector<int32_t> slots;
    size_t text_bytes = 0;
    for (int slot = 0; slot < 256; ++slot)
        if (image.material_names[slot]) {
            slots.push_back(slot);
            text_bytes += std::strlen(image.material_names[slot]) + 1;
        }
    // An empty result tells write_chunks to leave the chunk out altogether.
    if (slots.empty())
        return {};
    const size_t table_bytes = 4 + 8 * slots.size();
    std::vector<char> chunk(table_bytes + text_bytes);
    const int32_t n = static_cast<int32_t>(slots.size());
    std::memcpy(chunk.data(), &n, 4);
    int32_t offset = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const char* name = image.material_names[slots[i]];
        const int32_t entry[2] = {slots[i], offset};
        std::memcpy(chunk.data() + 4 + 8 * i, entry, 8);
        const size_t length = std::strlen(name) + 1;
        std::memcpy(chunk.data() + table_bytes + offset, name, length);
        offset += static_cast<int32_t>(length);
    }
    return chunk;
}

bool write_chunks(Writer& out, const tvkTrimesh_image& image)
{
    const int64_t vertices = image.vertex_count;
    const int64_t triangles = image.triangle_count;
    // Vertices and triangles are written unconditionally, since tvk_trimesh_image_write has
    // already refused an image lacking either. The other arrays are optional and their absence is
    // expressed by a missing chunk.
    out.chunk(tag_vertices, image.vertices, vertices * 12);
    out.chunk(tag_triangles, image.triangles, triangles * 12);
    // Two-byte ids are padded to a multiple of four bytes: 3 triangles give 6 + 2 = 8. The reader
    // takes the 6 bytes it needs from its own triangle count and skips the rest.
    if (image.materials)
        out.chunk(tag_materials, image.materials, triangles * 2, (triangles & 1) ? 2 : 0);
    if (image.normals) {
        int64_t normals = image.normal_count;
        // A count of 0 means unknown, and one normal per vertex is then assumed, so the array must
        // hold at least vertex_count normals.
        if (normals == 0) {
            tvk_warning("Number of normals = 0 (assueming %d)\n", image.vertex_count);
            normals = vertices;
        }
        out.chunk(tag_normals, image.normals, normals * 12);
    }
    if (image.colors)
        out.chunk(tag_colors, image.colors, vertices * 12);
    if (image.textures)
        out.chunk(tag_textures, image.textures, int64_t(image.texture_count) * 8);
    if (image.texture_triangles)
        out.chunk(tag_texture_triangles, image.texture_triangles, triangles * 12);
    if (image.normal_triangles)
        out.chunk(tag_normal_triangles, image.normal_triangles, triangles * 12);
    if (image.motion_vectors)
        out.chunk(tag_motion_vectors, image.motion_vectors, vertices * 12);
    if (image.smoothing_groups)
        out.chunk(tag_smoothing_groups, image.smoothing_groups, triangles * 4);
    const std::vector<char> names = names_chunk(image);
    if (!names.empty())
        out.chunk(tag_names, names.data(), int64_t(names.size()));
    return out.ok;
}

// ------------------------------------------------------------------------------------------
// Reading

// Reads from a file whose size is known, so that no count read from the file can make the
// reader allocate more than the bytes that remain.
struct Reader {
    FILE* file = nullptr;
    const char* path = nullptr;
    int64_t remaining = 0;
    bool swap = false;

    bool read(void* buffer, int64_t bytes)
    {
        // A request beyond the end fails before touching the file or `remaining`, so the position
        // stays valid. A failure inside tvk_fread leaves the position unknown, and setting
        // `remaining` to 0 makes later non-empty reads fail too.
        if (bytes < 0 || bytes > remaining)
            return false;
        if (bytes > 0 && tvk_fread(buffer, size_t(bytes), 1, file) != 1) {
            remaining = 0;
            return false;
        }
        remaining -= bytes;
        return true;
    }
    bool skip(int64_t bytes)
    {
        if (bytes < 0 || bytes > remaining || std::fseek(file, long(bytes), SEEK_CUR) != 0)
            return false;
        remaining -= bytes;
        return true;
    }
    bool read_int(int32_t& value)
    {
        if (!read(&value, 4))
            return false;
        if (swap)
            value = swapped(value);
        return true;
    }
    // A heap array of `bytes` read from the file; null when the file holds fewer bytes.
    template <typename T> T* read_array(int64_t bytes)
    {
        // Also returns null for zero bytes, so callers must treat an empty array as a separate
        // case before taking null for truncation. The size test comes before the allocation, which
        // keeps a bogus count from reserving huge memory.
        if (bytes <= 0 || bytes > remaining)
            return nullptr;
        T* data = static_cast<T*>(tvk_malloc(size_t(bytes)));
        if (!read(data, bytes)) {
            tvk_free(data);
            return nullptr;
        }
        return data;
    }
    // Scratch values read from the file; false when the file holds fewer bytes.
    template <typename T> bool read_vector(std::vector<T>& out, int64_t count)
    {
        // Divides instead of multiplying so that a large count cannot overflow. A count of 0 also
        // returns false, so callers check for empty data first.
        if (count <= 0 || count > remaining / int64_t(sizeof(T)))
            return false;
        out.resize(size_t(count));
        return read(out.data(), count * int64_t(sizeof(T)));
    }
};

// `truncated` means the file ended early, and read_version2 then keeps what it has; `bad` means
// the content contradicts itself or is unknown, and the whole read fails.
enum class Chunk_result { read, truncated, bad };

// Replaces `target` with the first `needed` bytes of a chunk of `size` bytes.
template <typename T>
Chunk_result read_counted(Reader& in, int32_t tag, int64_t size, int64_t needed, T*& target)
{
    // Checked before the old array is freed, so a chunk that is too small leaves `target` as it
    // was.
    if (size < needed) {
        tvk_warning("Chunk %d of \"%s\" holds %lld bytes but %lld are needed\n", tag, in.path,
                    static_cast<long long>(size), static_cast<long long>(needed));
        return Chunk_result::bad;
    }
    // A repeated chunk replaces the earlier one instead of leaking it. If the read then fails,
    // `target` remains null, which the swapping and consistency steps treat as absent.
    free_array(target);
    if (needed > 0 && !(target = in.read_array<T>(needed)))
        return Chunk_result::truncated;
    // Surplus bytes such as padding are skipped so that the next read starts at the following tag:
    // a size of 8 with 6 needed skips 2.
    return in.skip(size - needed) ? Chunk_result::read : Chunk_result::truncated;
}

Chunk_result read_byte_materials(Reader& in, tvkTrimesh_image& image, int64_t size)
{
    uint8_t* bytes = nullptr;
    const Chunk_result result = read_counted(in, tag_byte_materials, size, image.triangle_count, bytes);
    // Existing ids are replaced only once the bytes have arrived in full. With no triangles
    // `bytes` stays null and the ids are left alone.
    if (result == Chunk_result::read && bytes) {
        free_array(image.materials);
        image.materials = static_cast<uint16_t*>(tvk_malloc(size_t(image.triangle_count) * 2));
        for (int32_t t = 0; t < image.triangle_count; ++t)
            image.materials[t] = bytes[t];
    }
    tvk_free(bytes);
    return result;
}

Chunk_result read_names(Reader& in, tvkTrimesh_image& image, int64_t size)
{
    char* block = in.read_array<char>(size);
    if (!block)
        return Chunk_result::truncated;
    int32_t n = 0;
    // A block shorter than 4 bytes has no count to copy; n stays 0 and the size test below rejects
    // it.
    if (size >= 4)
        std::memcpy(&n, block, 4);
    if (in.swap)
        n = swapped(n);
    // Every name must end inside the chunk: the chunk's last byte is a terminating zero.
    if (size < 5 || block[size - 1] != 0 || n < 0 || 4 + 8 * int64_t(n) > size) {
        tvk_warning("Material names in \"%s\" are damaged\n", in.path);
        tvk_free(block);
        return Chunk_result::bad;
    }
    // The names are pointers into names_block, so the old block and all old pointers go together.
    // From here the image owns the new block, which must not be freed here.
    tvk_free(image.names_block);
    std::memset(image.material_names, 0, sizeof image.material_names);
    image.names_block = block;
    const int64_t table = 4 + 8 * int64_t(n);
    for (int32_t i = 0; i < n; ++i) {
        int32_t entry[2];
        std::memcpy(entry, block + 4 + 8 * i, 8);
        if (in.swap) {
            entry[0] = swapped(entry[0]);
            entry[1] = swapped(entry[1]);
        }
        // An entry with a slot or offset out of range is ignored without failing the chunk. A name
        // starting inside the block is sure to end there because of the final zero. If two entries
        // use one slot, the later one wins.
        if (entry[0] >= 0 && entry[0] < 256 && entry[1] >= 0 && table + entry[1] < size)
            image.material_names[entry[0]] = block + table + entry[1];
    }
    return Chunk_result::read;
}

Chunk_result read_chunk(Reader& in, tvkTrimesh_image& image, int32_t tag, int64_t size)
{
    const int64_t vertices = image.vertex_count;
    const int64_t triangles = image.triangle_count;
    switch (tag) {
    case tag_vertices:
        return read_counted(in, tag, size, vertices * 12, image.vertices);
    case tag_triangles:
        return read_counted(in, tag, size, triangles * 12, image.triangles);
    case tag_normals:
        // The count is cleared first and set only after success, so it never describes an array
        // that was freed or cut short. The count comes from the chunk size, not the vertex count:
        // 30 bytes give 2 normals and 6 skipped bytes.
        image.normal_count = 0;
        if (Chunk_result r = read_counted(in, tag, size, size / 12 * 12, image.normals);
            r != Chunk_result::read)
            return r;
        image.normal_count = static_cast<int32_t>(size / 12);
        return Chunk_result::read;
    case tag_textures:
        // Same order as for normals, with 8 bytes per coordinate pair.
        image.texture_count = 0;
        if (Chunk_result r = read_counted(in, tag, size, size / 8 * 8, image.textures);
            r != Chunk_result::read)
            return r;
        image.texture_count = static_cast<int32_t>(size / 8);
        return Chunk_result::read;
    case tag_motion_vectors:
        return read_counted(in, tag, size, vertices * 12, image.motion_vectors);
    case tag_colors:
        return read_counted(in, tag, size, vertices * 12, image.colors);
    case tag_byte_materials:
        return read_byte_materials(in, image, size);
    case tag_names:
        return read_names(in, image, size);
    case tag_smoothing_groups:
        return read_counted(in, tag, size, triangles * 4, image.smoothing_groups);
    case tag_texture_triangles:
        return read_counted(in, tag, size, triangles * 12, image.texture_triangles);
    case tag_normal_triangles:
        return read_counted(in, tag, size, triangles * 12, image.normal_triangles);
    case tag_materials: {
        const Chunk_result result = read_counted(in, tag, size, triangles * 2, image.materials);
        // Ids are 16-bit; swapped here since byte-wide ids (tag 7, version 1) need no swap.
        if (result == Chunk_result::read && in.swap && image.materials)
            for (int64_t t = 0; t < triangles; ++t)
                image.materials[t] = swap16(image.materials[t]);
        return result;
    }
    default:
        break;
    }
    tvk_warning("Unknown TAG '%d' !?!\n", tag);
    return Chunk_result::bad;
}

// Header data of a version 2 file, then chunks until the file ends. A chunk cut short ends the
// reading with the chunks read so far.
int read_version2(Reader& in, tvkTrimesh_image& image)
{
    // The 32 bytes are the two counts followed by the six floats of the bounding box, which are
    // read past and not used.
    int32_t counts[8];
    if (!in.read(counts, 32)) {
        tvk_warning("Failed reading header data from \"%s\"\n", in.path);
        return -2;
    }
    image.vertex_count = in.swap ? swapped(counts[0]) : counts[0];
    image.triangle_count = in.swap ? swapped(counts[1]) : counts[1];
    if (image.vertex_count < 0 || image.triangle_count < 0) {
        tvk_warning("\"%s\" has negative counts\n", in.path);
        return 0;
    }
    for (;;) {
        int32_t tag = 0, size = 0;
        // Running out of bytes at a tag is the normal end of the file, hence no warning. One to
        // three stray bytes end the loop the same way.
        if (!in.read_int(tag))
            break;
        if (!in.read_int(size)) {
            tvk_warning("\"%s\" is truncated!?!\n", in.path);
            break;
        }
        if (size < 0) {
            tvk_warning("Chunk %d of \"%s\" has a negative size\n", tag, in.path);
            return 0;
        }
        // For a known tag, a size beyond the end counts as truncation and the earlier chunks are
        // kept. An unknown tag falls through to read_chunk, which rejects the file whatever its
        // size.
        if (size > in.remaining && tag > 0 && tag <= tag_materials && tag != 9) {
            tvk_warning("\"%s\" is truncated!?!\n", in.path);
            break;
        }
        const Chunk_result result = read_chunk(in, image, tag, size);
        if (result == Chunk_result::bad)
            return 0;
        if (result == Chunk_result::truncated) {
            tvk_warning("\"%s\" is truncated!?!\n", in.path);
            break;
        }
    }
    return 1;
}

int read_version1(Reader& in, tvkTrimesh_image& image, const uint8_t header[8])
{
    // Only words 0, 7, 8 and 9 are used, so only those are swapped. Version 1 has no tags: the
    // arrays follow in a fixed order, and this function stores them without freeing earlier ones,
    // so the image must arrive empty.
    int32_t data[10];
    if (!in.read(data, 40)) {
        tvk_warning("Failed reading header data from \"%s\"\n", in.path);
        return -2;
    }
    if (in.swap)
        for (int i : {0, 7, 8, 9})
            data[i] = swapped(data[i]);
    if (data[0] != 0)
        tvk_warning("Expected zero component in tvkT files\n");
    const int32_t pairs = data[9];
    if (pairs > 1)
        tvk_warning("Number of texture pairs beyond 1 is not supported anymore\n");
    image.vertex_count = data[7];
    image.triangle_count = data[8];
    if (image.vertex_count < 0 || image.triangle_count < 0) {
        tvk_error("\"%s\" has negative counts\n", in.path);
        return -1;
    }
    tvk_note("Reading \"%s\" with %d vertices and %d triangles\n", in.path, image.vertex_count,
             image.triangle_count);
    const int64_t vertices = image.vertex_count;
    const int64_t triangles = image.triangle_count;

    tvk_vnote("Reading %d vertices\n", image.vertex_count);
    if (vertices > 0 && !(image.vertices = in.read_array<float>(vertices * 12))) {
        tvk_error("\"%s\" is truncated (reading vertices)\n", in.path);
        return -1;
    }
    tvk_vnote("Reading %d triangles\n", image.triangle_count);
    if (triangles > 0 && !(image.triangles = in.read_array<int32_t>(triangles * 12))) {
        tvk_error("\"%s\" is truncated (reading triangles)\n", in.path);
        return -1;
    }
    tvk_vnote("Reading materials\n");
    if (triangles > 0) {
        // Version 1 stores one byte per triangle, widened here to the 16-bit ids the image uses.
        // Single bytes need no swapping.
        std::vector<uint8_t> bytes;
        if (!in.read_vector(bytes, triangles)) {
            tvk_error("\"%s\" is truncated (reading materials)\n", in.path);
            return 0;
        }
        image.materials = static_cast<uint16_t*>(tvk_malloc(size_t(triangles) * 2));
        for (int64_t t = 0; t < triangles; ++t)
            image.materials[t] = bytes[size_t(t)];
    }
    if (pairs >= 1 && vertices > 0) {
        tvk_vnote("Reading textures\n");
        if (pairs > 1)
            tvk_warning("File has %d texture pairs. This is no longer supported (only using first)\n", pairs);
        // Bounded before multiplying: a huge pair count must not overflow the byte count.
        std::vector<float> all;
        if (pairs > in.remaining / (vertices * 8) || !in.read_vector(all, vertices * pairs * 2)) {
            tvk_warning("\"%s\" is truncated (reading textures)\n", in.path);
        } else {
            image.textures = static_cast<float*>(tvk_malloc(size_t(vertices) * 8));
            for (int64_t v = 0; v < vertices; ++v) {
                // Each vertex has `pairs` consecutive coordinate pairs and only the first is kept.
                // With 2 pairs, vertex 3 takes floats 12 and 13.
                image.textures[2 * v] = all[size_t(2 * pairs * v)];
                image.textures[2 * v + 1] = all[size_t(2 * pairs * v + 1)];
            }
            image.texture_count = image.vertex_count;
        }
    }
    // Header byte 6 announces normals and bit 0 of byte 7 motion vectors. Either one missing from
    // the end of the file only causes a warning, and the mesh is still returned.
    if (header[6] && vertices > 0) {
        tvk_vnote("Reading %d vertex normals\n", image.vertex_count);
        if (!(image.normals = in.read_array<float>(vertices * 12)))
            tvk_warning("\"%s\" is truncated (reading normals)\n", in.path);
    }
    if ((header[7] & 1) && vertices > 0) {
        tvk_vnote("Reading %d motion vectors\n", image.vertex_count);
        if (!(image.motion_vectors = in.read_array<float>(vertices * 12)))
            tvk_warning("\"%s\" is truncated (reading motion vectors)\n", in.path);
    }
    return 1;
}

// Material ids and the name table are left out because the chunk readers have already swapped
// them; doing it again would undo that.
void swap_arrays(tvkTrimesh_image& image)
{
    const int64_t vertices = image.vertex_count;
    const int64_t triangles = image.triangle_count;
    swap_words(image.vertices, vertices * 3);
    swap_words(image.normals, int64_t(image.normal_count) * 3);
    swap_words(image.textures, int64_t(image.texture_count) * 2);
    swap_words(image.motion_vectors, vertices * 3);
    swap_words(image.colors, vertices * 3);
    swap_words(image.smoothing_groups, triangles);
    swap_words(image.triangles, triangles * 3);
    swap_words(image.texture_triangles, triangles * 3);
    swap_words(image.normal_triangles, triangles * 3);
}

bool indices_in_range(const int32_t* indices, int64_t count, int32_t limit)
{
    // An empty list passes, even with a null pointer, while a limit of 0 rejects any entry.
    // Passing 0 for a missing texture or normal array therefore refuses triangles that index into
    // it.
    for (int64_t i = 0; i < count; ++i)
        if (indices[i] < 0 || indices[i] >= limit)
            return false;
    return true;
}

// Makes the arrays agree with the counts: a missing vertex or triangle array (a file cut short)
// empties what depends on it; indices must address existing entries.
bool make_consistent(tvkTrimesh_image& image, const char* path)
{
    // Textures and normals stay because they have their own counts. If triangles are present
    // without vertices, the index check below fails, since the limit is then 0.
    if (!image.vertices) {
        image.vertex_count = 0;
        free_array(image.colors);
        free_array(image.motion_vectors);
    }
    if (!image.triangles) {
        image.triangle_count = 0;
        free_array(image.materials);
        free_array(image.smoothing_groups);
        free_array(image.texture_triangles);
        free_array(image.normal_triangles);
    }
    for (int64_t i = 0; i < int64_t(image.vertex_count) * 3; ++i)
        if (!std::isfinite(image.vertices[i])) {
            tvk_error("\"%s\" has vertex coordinates that are not finite numbers\n", path);
            return false;
        }
    const int64_t corners = int64_t(image.triangle_count) * 3;
    const char* bad = nullptr;
    if (!indices_in_range(image.triangles, corners, image.vertex_count))
        bad = "triangle";
    else if (image.texture_triangles &&
             !indices_in_range(image.texture_triangles, corners, image.textures ? image.texture_count : 0))
        bad = "texture triangle";
    else if (image.normal_triangles &&
             !indices_in_range(image.normal_triangles, corners, image.normals ? image.normal_count : 0))
        bad = "normal triangle";
    if (bad) {
        tvk_error("\"%s\" has %s indices outside their range\n", path, bad);
        return false;
    }
    // Applies only to normals used per vertex; indexed ones were checked above. A count of 0
    // passes, which is what read_version1 leaves after reading exactly one normal per vertex.
    if (image.normals && !image.normal_triangles && image.normal_count != 0 &&
        image.normal_count < image.vertex_count) {
        tvk_error("\"%s\" has fewer vertex normals than vertices\n", path);
        return false;
    }
    return true;
}

int64_t file_size(FILE* file)
{
    // A failed seek or ftell yields -1, which becomes `remaining` and makes the first header read
    // fail. The rewind puts the position back at the signature.
    if (std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file);
    std::rewind(file);
    return size;
}

} // namespace

void tvk_trimesh_image_free(tvkTrimesh_image& image)
{
    tvk_free(image.vertices);
    tvk_free(image.triangles);
    tvk_free(image.normals);
    tvk_free(image.colors);
    tvk_free(image.motion_vectors);
    tvk_free(image.textures);
    tvk_free(image.materials);
    tvk_free(image.smoothing_groups);
    tvk_free(image.normal_triangles);
    tvk_free(image.texture_triangles);
    // Names that were read live inside this one block, so they are not freed singly. The reset
    // below then clears the pointers to them along with all counts.
    tvk_free(image.names_block);
    image = tvkTrimesh_image();
}

bool tvk_trimesh_image_write(const tvkTrimesh_image& image, const char* path)
{
    if (!image.vertices || image.vertex_count <= 0) {
        tvk_warning("Cannot write tvkT triangle mesh without vertices\n");
        return false;
    }
    if (!image.triangles || image.triangle_count <= 0) {
        tvk_warning("Cannot write tvkT triangle mesh without triangles\n");
        return false;
    }
    // Write-then-rename: a failed write keeps the file that was there.
    tvkSafe_file target(path);
    // The stream gets a duplicate descriptor because closing a stream also closes its descriptor,
    // and the target's own must still be open for commit().
    const int fd = target.open() ? ::dup(target.fd()) : -1;
    FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        // A failed fdopen does not take over the descriptor, so it has to be closed here.
        if (fd >= 0)
            ::close(fd);
        tvk_warning("Failed opening \"%s\" for writing!\n", path);
        return false;
    }
    // Byte 4 is the swap flag, 0 for data in native order, and byte 5 the version. Counts go to
    // bytes 8 to 15 and the box to 16 to 39, matching the 8 + 32 bytes that reading consumes.
    uint8_t header[40] = {'t', 'v', 'k', 'T', 0, 2, 0, 0};
    const int32_t counts[2] = {image.vertex_count, image.triangle_count};
    float box[6];
    bounding_box(image, box);
    std::memcpy(header + 8, counts, 8);
    std::memcpy(header + 16, box, 24);
    if (tvk_fwrite(header, sizeof header, 1, file) != 1) {
        tvk_warning("Failed writing header to \"%s\"\n", path);
        tvk_fclose(file);
        return false;
    }
    Writer out{file};
    const bool chunks_ok = write_chunks(out, image);
    // Closing flushes buffered data, so it must precede commit() and its result counts as a write
    // result. It also runs when a chunk failed, which releases the stream.
    const bool closed = tvk_fclose(file) == 0;
    if (!chunks_ok || !closed || !target.commit()) {
        // Chunk failures have already been reported by Writer, so only a failed close or commit is
        // announced here.
        if (chunks_ok)
            tvk_warning("Failed writing \"%s\"\n", path);
        return false;
    }
    return true;
}

// Returns 1 on success, 0 for contradictory content, -2 for a header that is too short, and -1
// when the file cannot be opened, lacks the signature, or is a version 1 file with negative counts
// or cut-off vertices or triangles. If opening fails, the image is not touched.
int tvk_trimesh_image_read(tvkTrimesh_image& image, const char* path)
{
    FILE* file = tvk_fopen(path, "rb");
    if (!file) {
        tvk_warning("Failed opening \"%s\" for reading!\n", path);
        return -1;
    }
    Reader in{file, path, file_size(file), false};
    uint8_t header[8];
    int result = 1;
    if (!in.read(header, 8)) {
        tvk_warning("Failed reading header from \"%s\"\n", path);
        result = -2;
    } else if (std::memcmp(header, "tvkT", 4) != 0) {
        tvk_warning("\"%s\" is not a tvkT triangle mesh file\n", path);
        result = -1;
    } else {
        in.swap = header[4] != 0;
        if (in.swap)
            tvk_note("Byte-swapping triangle data in \"%s\"\n", path);
        if (header[5] < 2)
            result = read_version1(in, image, header);
        else if (header[5] == 2)
            result = read_version2(in, image);
    }
    tvk_fclose(file);
    // Swapping comes first because index ranges and finite coordinates can only be judged on
    // native values.
    if (result == 1) {
        if (in.swap)
            swap_arrays(image);
        if (!make_consistent(image, path))
            result = 0;
    }
    if (result < 1)
        tvk_trimesh_image_free(image);
    return result;
}
