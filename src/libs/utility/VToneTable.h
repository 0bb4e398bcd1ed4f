// Display curve for float pixels: exposure and gamma through a 512-entry table, so that
// mapping a channel costs one multiply and one interpolation.
#pragma once

class QPixmap;

class VToneTable
{
  public:
    static constexpr int kEntries = 512;

    explicit VToneTable(float exposure = 1.0f, float gamma = 1.5f);

    // Rebuilds the table; does nothing when both values are within 1e-6 of the stored ones.
    // Exposure is kept at 1e-5 or more.
    void setup(float exposure, float gamma);
    // Three float channels to three bytes, same channel order.
    void mapPixel(const float* rgb, unsigned char* out) const;

    float exposure() const { return exposureValue; }
    float gamma() const { return gammaValue; }
    const float* table() const { return entries; }

  private:
    void rebuild();
    unsigned char mapChannel(float value) const;

    float exposureValue = 1.0f;
    float gammaValue = 1.5f;
    float entries[kEntries] = {};
    float scale = 0.0f;
};

// The program-wide curve (exposure 1, gamma 1.5 at start). Users set it up right before
// mapping; GUI thread only.
extern VToneTable g_display_tone_table;

// Float RGB image, rows bottom first as the engine gives them, to a pixmap the right way up,
// through g_display_tone_table set up with exposure 1 and gamma 1.
QPixmap rgb32fToPixmap(const float* pixels, int width, int height);
