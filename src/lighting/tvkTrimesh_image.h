// The "tvkT" mesh file and its in-memory image. Version 2 files (the only ones written) are
// an 8-byte header, counts and a bounding box, then tagged chunks; version 1 files (read only)
// have a fixed layout. The writer writes in this machine's (little-endian) order; the reader
// byte-swaps files flagged as written in the other order.
//
// Files come from outside: every count and size is checked against the bytes that remain, and
// triangle, texture-triangle and normal-triangle indices against the arrays they index. A bad
// file is a warning or error message and a result below 1, never a crash.
#pragma once
#include <cstdint>

struct tvkTrimesh_image {
    int32_t vertex_count = 0;
    int32_t triangle_count = 0;
    int32_t texture_count = 0; // texture coordinate pairs
    int32_t normal_count = 0;
    float* vertices = nullptr;            // 3 per vertex
    int32_t* triangles = nullptr;         // 3 vertex indices per triangle
    float* normals = nullptr;             // 3 per normal
    float* colors = nullptr;              // 3 per vertex
    float* motion_vectors = nullptr;      // 3 per vertex
    float* textures = nullptr;            // 2 per texture coordinate pair
    uint16_t* materials = nullptr;        // 1 per triangle
    char* material_names[256] = {};       // null = slot unused
    int32_t* smoothing_groups = nullptr;  // 1 per triangle
    int32_t* normal_triangles = nullptr;  // 3 per triangle
    int32_t* texture_triangles = nullptr; // 3 per triangle
    // The names chunk the reader's name slots point into (engine heap); null for a writer's
    // image, whose names belong to the caller.
    char* names_block = nullptr;
};

// Frees every array a reader allocated (the names with their chunk) and clears the image.
void tvk_trimesh_image_free(tvkTrimesh_image& image);

// Writes a version 2 file. False (with a warning) when nothing or not everything was written.
bool tvk_trimesh_image_write(const tvkTrimesh_image& image, const char* path);

// Reads a file into an empty image. 1 when read (a version 2 file cut inside its chunks loads
// with the chunks read so far), 0 for an unknown tag, truncated version 1 materials or
// inconsistent data, -1 when the file cannot be opened, is not a "tvkT" file or its version 1
// vertices or triangles are truncated, -2 when a header cannot be read. Below 1 the image is
// left empty.
int tvk_trimesh_image_read(tvkTrimesh_image& image, const char* path);
