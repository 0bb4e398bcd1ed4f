// The pixel buffer: extra channels a render carries per pixel for its pass outputs. The
// clown pass takes a colour per material, each render layer a four-channel mask of the
// objects on that layer. Channels are numbered from 1; declarations name their range as
// "f<first>-<last>" (both included).
#pragma once
#include <string>
#include <vector>

class tvkRay;
class tvkScene;

// Parses "f<first>-<last>" (1 ≤ first ≤ last ≤ tvkPixel_buffer::kMaxChannels).
bool tvk_channel_range_parse(const char* data, int* first, int* last);

class tvkPixel_buffer
{
  public:
    static constexpr int kMaxChannels = 1024;
    struct Range {
        int first = 0; // 0 = not in the buffer
        int last = 0;
    };

    tvkPixel_buffer();
    // false (and nothing kept) when data is not a valid range.
    bool set_clown(const char* data);
    // One entry per layer in layer order; "" = inactive layer. false for a bad range.
    bool set_layers(const std::vector<std::string>& data);

    const Range& clown() const { return m_clown; }
    const std::vector<Range>& layers() const { return m_layers; }
    // Highest channel number any range uses (the buffer's channel count).
    int channel_count() const;
    bool valid() const { return m_magic == kMagic; }

    // Writes channel_count() floats for the ray's hit (zeros for a miss): the clown colour of
    // the hit material and, per active layer, 1,1,1,1 when the hit object is on that layer.
    void evaluate(tvkScene* scene, const tvkRay& ray, float* out) const;

  private:
    static constexpr unsigned kMagic = 0x50424655u;
    unsigned m_magic = kMagic;
    Range m_clown;
    std::vector<Range> m_layers;
};

// Clown colour of a material id: a fixed, well-spread colour per id in [0.1, 1].
void tvk_clown_colour(int material_id, float rgb[3]);

// The pixel-buffer channels of the ray's sample, from the pixel buffer switched on in the
// scene's current camera. Writes that buffer's channel count into out and returns it; 0
// (nothing written) when the camera has none.
int tvk_pixel_buffer_get(tvkRay* ray, float* out);
