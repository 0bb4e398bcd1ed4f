/*
 * Supplies the lighting tests with mesh arrays on the tvk_malloc heap, scratch folders, whole-file
 * reads and writes, and hand-built byte streams. Tvk_bytes appends to one buffer, so the order of
 * calls is the order in the file. Its i32, f32 and u16 go through put, which alone reverses bytes
 * for the other machine order; header and raw append their bytes unchanged.
 */
#include "mesh_fixtures.h"

#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "lighting/tvkTrimesh.h"
#include "runtime/tvk_memory.h"

namespace
{
// Copies bytewise, so T must be trivially copyable. An empty vector allocates nothing and gives a
// null pointer.
template <typename T> T* heap_copy(const std::vector<T>& values)
{
    if (values.empty())
        return nullptr;
    T* data = static_cast<T*>(tvk_malloc(values.size() * sizeof(T)));
    std::memcpy(data, values.data(), values.size() * sizeof(T));
    return data;
}
} // namespace

float* heap_floats(const std::vector<float>& values)
{
    return heap_copy(values);
}
int32_t* heap_ints(const std::vector<int32_t>& values)
{
    return heap_copy(values);
}
uint16_t* heap_ids(const std::vector<uint16_t>& values)
{
    return heap_copy(values);
}

void fill_mesh(tvkTrimesh& mesh, const std::vector<float>& vertices, const std::vector<int32_t>& triangles)
{
    mesh.vertices = heap_floats(vertices);
    mesh.triangles = heap_ints(triangles);
    // Counts are in groups of three and round down: 12 floats make 4 vertices.
    mesh.vertex_count = static_cast<int32_t>(vertices.size() / 3);
    mesh.triangle_count = static_cast<int32_t>(triangles.size() / 3);
}

Scratch_dir::Scratch_dir()
{
    // mkdtemp overwrites the six X in place, so afterwards the pattern itself is the folder's
    // name.
    std::string pattern = (std::filesystem::temp_directory_path() / "vistrel-mesh-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch folder");
    path_ = pattern;
}

Scratch_dir::~Scratch_dir()
{
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void Tvk_bytes::put(const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // Marks where this value starts, so that the reversal leaves earlier bytes alone.
    const size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), p, p + size);
    if (swapped_)
        std::reverse(bytes_.begin() + std::ptrdiff_t(at), bytes_.end());
}

Tvk_bytes& Tvk_bytes::header(int version, uint8_t byte6, uint8_t byte7)
{
    const uint8_t h[8] = {'t', 'v', 'k', 'T', uint8_t(swapped_ ? 1 : 0), uint8_t(version), byte6, byte7};
    bytes_.insert(bytes_.end(), h, h + 8);
    return *this;
}

Tvk_bytes& Tvk_bytes::counts(int32_t vertices, int32_t triangles)
{
    i32(vertices).i32(triangles);
    for (int i = 0; i < 6; ++i)
        f32(0.0f);
    return *this;
}

Tvk_bytes& Tvk_bytes::i32(int32_t value)
{
    put(&value, 4);
    return *this;
}
Tvk_bytes& Tvk_bytes::f32(float value)
{
    put(&value, 4);
    return *this;
}
Tvk_bytes& Tvk_bytes::u16(uint16_t value)
{
    put(&value, 2);
    return *this;
}

Tvk_bytes& Tvk_bytes::raw(const std::vector<uint8_t>& data)
{
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

Tvk_bytes& Tvk_bytes::ints(const std::vector<int32_t>& values)
{
    for (int32_t v : values)
        i32(v);
    return *this;
}

Tvk_bytes& Tvk_bytes::floats(const std::vector<float>& values)
{
    for (float v : values)
        f32(v);
    return *this;
}

std::vector<uint8_t> Tvk_bytes::words(const std::vector<int32_t>& values) const
{
    // A separate builder with the same swap setting: the payload matches this stream's order, and
    // this stream stays unchanged.
    Tvk_bytes data(swapped_);
    data.ints(values);
    return data.bytes();
}

std::vector<uint8_t> Tvk_bytes::float_words(const std::vector<float>& values) const
{
    Tvk_bytes data(swapped_);
    data.floats(values);
    return data.bytes();
}

Tvk_bytes& Tvk_bytes::chunk(int32_t tag, const std::vector<uint8_t>& data, int64_t size)
{
    // INT64_MIN selects the real length; another value lets the size word disagree with the data.
    // The data goes in raw because words and float_words have already ordered it.
    i32(tag).i32(static_cast<int32_t>(size == INT64_MIN ? int64_t(data.size()) : size));
    return raw(data);
}
