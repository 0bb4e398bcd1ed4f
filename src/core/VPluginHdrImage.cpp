/*
 * Keeps one float RGB engine image in step with a plug-in's pixel buffer. setImage must succeed
 * first, since it fixes the size and creates the image; updatePixels then refills it through the
 * same row-flipping copy and does nothing while there is no image.
 */
#include "VPluginHdrImage.h"

#include "image/tvk_image.h"
#include "shading/tvk_scene_images.h"
#include "tvkRT_api.h"

#include <cstring>

VPluginHdrImage::VPluginHdrImage(tvkRT_api* renderApi) : api(renderApi) {}

// The image belongs to the scene's database once registered; only the name is let go.
VPluginHdrImage::~VPluginHdrImage() = default;

bool VPluginHdrImage::setImage(int* counter, const float* pixels, int width, int height)
{
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene || !pixels || !tvk_image_size_ok(width, height, 3 * int64_t(sizeof(float))))
        return false;
    imageWidth = width;
    imageHeight = height;
    image = tvk_image_create_rgb_float(width, height);
    if (!image)
        return false;
    copyFlipped(pixels);
    auto nameFor = [](int number) { return QStringLiteral("hdri_internal%1.hdr").arg(number); };
    imageName = nameFor(*counter);
    // The counter is not advanced after success, so the next call finds that name taken and moves
    // on: with 1 taken, the name becomes hdri_internal2.hdr.
    while (tvk_image_find(scene, imageName.toLatin1().constData())) {
        ++*counter;
        imageName = nameFor(*counter);
    }
    const QByteArray name = imageName.toLatin1();
    tvk_image_db_add(scene, name.constData(), image);
    api->set_environment(name.constData(), false);
    api->update_environment_lighting();
    return true;
}

void VPluginHdrImage::updatePixels(const float* pixels)
{
    if (!image || !pixels)
        return;
    api->set_paused(true, true);
    api->lock();
    api->set_busy(true);
    copyFlipped(pixels);
    image->change(tvkIMAGE_PIXELS_CHANGED);
    api->unlock();
    api->set_paused(false, false);
    api->set_busy(false);
    api->update_environment_lighting();
}

// Needs width * height * 3 floats. At 2 by 3 pixels a row is 6 floats, so source row 0 lands at
// float 12 and row 2 at 0.
void VPluginHdrImage::copyFlipped(const float* pixels)
{
    const size_t rowFloats = size_t(imageWidth) * 3;
    auto* target = static_cast<float*>(image->pixels());
    for (int y = 0; y < imageHeight; ++y)
        std::memcpy(target + size_t(imageHeight - 1 - y) * rowFloats, pixels + size_t(y) * rowFloats,
                    rowFloats * sizeof(float));
}
