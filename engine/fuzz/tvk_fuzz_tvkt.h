// The body of the "tvkT" mesh reader's fuzz target, shared with the test that replays its
// corpus. The reader takes a path.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "lighting/tvkTrimesh_image.h"

namespace tvk_fuzz
{

inline void tvkt_file(const char* path)
{
    tvkTrimesh_image image;
    if (tvk_trimesh_image_read(image, path) == 1) {
        // Touch every index the reader vouched for.
        for (int64_t c = 0; c < int64_t(image.triangle_count) * 3; ++c)
            if (image.triangles[c] < 0 || image.triangles[c] >= image.vertex_count)
                abort();
    }
    tvk_trimesh_image_free(image);
}

} // namespace tvk_fuzz
