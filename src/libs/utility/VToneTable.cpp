/*
 * Maps float channels to bytes by interpolating in a precomputed power curve. Exposure enters
 * through scale and gamma through the entries, so a rebuild must follow a change to either; the
 * constructor and setup both do this. rgb32fToPixmap runs a whole image through the shared table,
 * which it leaves at exposure 1 and gamma 1.
 */
#include "VToneTable.h"

#include <QImage>
#include <QPixmap>

#include <cmath>
#include <vector>

VToneTable g_display_tone_table;

VToneTable::VToneTable(float exposure, float gamma)
{
    exposureValue = exposure < 1e-5f ? 1e-5f : exposure;
    gammaValue = gamma;
    rebuild();
}

void VToneTable::setup(float exposure, float gamma)
{
    if (std::fabs(exposureValue - exposure) < 1e-6f && std::fabs(gammaValue - gamma) < 1e-6f)
        return;
    exposureValue = exposure < 1e-5f ? 1e-5f : exposure;
    gammaValue = gamma;
    rebuild();
}

void VToneTable::rebuild()
{
    scale = exposureValue * 511.0f;
    const float step = 0.0019569471f; // 1 / 511
    for (int i = 0; i < kEntries; ++i)
        entries[i] = std::pow(float(i) * step, 1.0f / gammaValue) * 255.0f;
}

unsigned char VToneTable::mapChannel(float value) const
{
    const float c = value * scale;
    // The strict upper bound keeps i at 510 or less, so entries[i + 1] exists. With exposure and
    // gamma 1, 0.25 gives c = 127.75, between entries 127 and 128, and comes out as 63.
    if (c > 0.0f && c < 511.0f) {
        const int i = int(c);
        const float f = c - float(i);
        const float v = (1.0f - f) * entries[i] + f * entries[i + 1];
        // A strange gamma (zero or negative) can put infinities into the table.
        if (!(v > 0.0f))
            return 0;
        return v >= 255.0f ? 255 : (unsigned char)int(v);
    }
    if (c <= 0.0f)
        return 0;
    return 255; // at or above the top, and not-a-number
}

void VToneTable::mapPixel(const float* rgb, unsigned char* out) const
{
    out[0] = mapChannel(rgb[0]);
    out[1] = mapChannel(rgb[1]);
    out[2] = mapChannel(rgb[2]);
}

QPixmap rgb32fToPixmap(const float* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return QPixmap();
    g_display_tone_table.setup(1.0f, 1.0f);
    const size_t count = size_t(width) * size_t(height);
    std::vector<unsigned char> bytes(count * 3);
    for (size_t i = 0; i < count; ++i)
        g_display_tone_table.mapPixel(pixels + i * 3, bytes.data() + i * 3);
    // The stride is passed because these rows are packed, while QImage otherwise expects them
    // 32-bit aligned.
    const QImage wrapped(bytes.data(), width, height, width * 3, QImage::Format_RGB888);
    // mirrored() makes a deep copy, so the buffer may go when we return.
    return QPixmap::fromImage(wrapped.mirrored(false, true));
}
