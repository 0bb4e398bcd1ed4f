/*
 * Turns a ray's hit into extra per-pixel channels: a flat colour per material and a mask per
 * render layer. Range texts such as "f1-3" are parsed into 1-based channel ranges first; evaluate
 * then fills those ranges for each ray, and tvk_pixel_buffer_get reaches it through the buffer
 * held by the scene's camera.
 */
#include "output/tvk_pixel_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/tvk_ray.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"

namespace
{
// Digits of a positive number; advances text. -1 when there are none or it is too large.
int read_number(const char*& text)
{
    if (*text < '0' || *text > '9')
        return -1;
    long value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        // Testing after each digit stops a long number before value can overflow.
        if (value > tvkPixel_buffer::kMaxChannels)
            return -1;
    }
    return int(value);
}
} // namespace

bool tvk_channel_range_parse(const char* data, int* first, int* last)
{
    if (!data || data[0] != 'f')
        return false;
    const char* p = data + 1;
    const int a = read_number(p);
    if (a < 1 || *p++ != '-')
        return false;
    const int b = read_number(p);
    // A missing or oversized second number reads as -1, which is below a, so this test rejects it
    // along with reversed ranges like "f5-2".
    if (b < a || *p != '\0')
        return false;
    if (first)
        *first = a;
    if (last)
        *last = b;
    return true;
}

tvkPixel_buffer::tvkPixel_buffer() = default;

bool tvkPixel_buffer::set_clown(const char* data)
{
    Range r;
    if (!tvk_channel_range_parse(data, &r.first, &r.last))
        return false;
    m_clown = r;
    return true;
}

bool tvkPixel_buffer::set_layers(const std::vector<std::string>& data)
{
    // Parsed into a local list so that one bad entry leaves the current layers unchanged. An empty
    // entry keeps its slot, since the index is the render layer number.
    std::vector<Range> layers(data.size());
    for (size_t i = 0; i < data.size(); ++i)
        if (!data[i].empty() && !tvk_channel_range_parse(data[i].c_str(), &layers[i].first, &layers[i].last))
            return false;
    m_layers = std::move(layers);
    return true;
}

// The highest channel used, not a sum: ranges f1-3 and f6-6 give 6, and the unused channels 4 and
// 5 stay zero.
int tvkPixel_buffer::channel_count() const
{
    int n = m_clown.last;
    for (const Range& r : m_layers)
        n = std::max(n, r.last);
    return n;
}

void tvk_clown_colour(int material_id, float rgb[3])
{
    // Integer hash of the id spread into three channels, kept away from black so a
    // material is never confused with the background.
    uint32_t h = uint32_t(material_id) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    for (int c = 0; c < 3; ++c) {
        rgb[c] = 0.1f + 0.9f * float((h >> (8 * c)) & 0xFFu) / 255.0f;
    }
}

void tvkPixel_buffer::evaluate(tvkScene* scene, const tvkRay& ray, float* out) const
{
    const int n = channel_count();
    // Cleared before the miss test, so a ray that hits nothing still yields zeros. The caller must
    // provide room for n floats.
    std::fill(out, out + n, 0.0f);
    const bool hit = ray.hit_object || ray.hit_material;
    if (!hit)
        return;
    auto fill = [&](const Range& r, const float* values) {
        // Channels past the fourth repeat the last value: f1-6 receives r, g, b, 1, 1, 1.
        for (int c = r.first; c <= r.last; ++c)
            out[c - 1] = values[std::min(c - r.first, 3)];
    };
    if (m_clown.first > 0 && ray.hit_material) {
        float rgb[4] = {0, 0, 0, 0};
        tvk_clown_colour(ray.hit_material->id, rgb);
        rgb[3] = 1.0f;
        fill(m_clown, rgb);
    }
    if (m_layers.empty() || !scene)
        return;
    int layer = -1;
    // The instance's layer is asked for only when the hit object gives none.
    for (const tvkObject* o : {ray.hit_object, ray.hit_instance})
        if (o && layer < 0)
            layer = tvk_object_render_layer_get(scene, o->id);
    if (layer < 0 || size_t(layer) >= m_layers.size() || m_layers[size_t(layer)].first == 0)
        return;
    static const float k_on[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Written after the material colour, so the mask wins where ranges overlap.
    fill(m_layers[size_t(layer)], k_on);
}

// Returns the number of floats written; on 0, out has not been touched.
int tvk_pixel_buffer_get(tvkRay* ray, float* out)
{
    if (!ray || !ray->scene || !out)
        return 0;
    const tvkCamera* camera = tvk_camera_get(ray->scene);
    const auto* buffer = camera ? static_cast<const tvkPixel_buffer*>(camera->pixel_buffer) : nullptr;
    if (!buffer || !buffer->valid())
        return 0;
    buffer->evaluate(ray->scene, *ray, out);
    return buffer->channel_count();
}
