// Small meshes, scratch folders and hand-made "tvkT" byte streams for the lighting tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class tvkTrimesh;

float* heap_floats(const std::vector<float>& values);
int32_t* heap_ints(const std::vector<int32_t>& values);
uint16_t* heap_ids(const std::vector<uint16_t>& values);

// A mesh owning heap copies of the given vertices (x, y, z each) and triangles.
void fill_mesh(tvkTrimesh& mesh, const std::vector<float>& vertices, const std::vector<int32_t>& triangles);

template <typename T> std::vector<T> as_vector(const T* data, int64_t count)
{
    return data ? std::vector<T>(data, data + count) : std::vector<T>();
}

// A folder of its own below the system's temporary folder, removed with everything in it.
class Scratch_dir
{
  public:
    Scratch_dir();
    ~Scratch_dir();
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Builds "tvkT" files word by word, in this machine's order or byte-swapped (a file from a
// machine of the other byte order, with the header flag set).
class Tvk_bytes
{
  public:
    explicit Tvk_bytes(bool swapped = false) : swapped_(swapped) {}

    Tvk_bytes& header(int version, uint8_t byte6 = 0, uint8_t byte7 = 0);
    // Version 2 counts and a zero bounding box.
    Tvk_bytes& counts(int32_t vertices, int32_t triangles);
    Tvk_bytes& i32(int32_t value);
    Tvk_bytes& f32(float value);
    Tvk_bytes& u16(uint16_t value);
    Tvk_bytes& raw(const std::vector<uint8_t>& data);
    Tvk_bytes& ints(const std::vector<int32_t>& values);
    Tvk_bytes& floats(const std::vector<float>& values);
    // A chunk whose size word says `size` (default: the data's length).
    Tvk_bytes& chunk(int32_t tag, const std::vector<uint8_t>& data, int64_t size = INT64_MIN);
    std::vector<uint8_t> words(const std::vector<int32_t>& values) const;
    std::vector<uint8_t> float_words(const std::vector<float>& values) const;

    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    void put(const void* data, size_t size);
    bool swapped_;
    std::vector<uint8_t> bytes_;
};
