// The picture line detection works on: the backplate image the renderer loaded (found
// through the scene's search path, as the renderer found it), as the user sees it.
#include "VPerspectiveTool.h"

#include "VContext.h"
#include "tvkRT_api.h"

#include "image/tvk_image.h"
#include "shading/tvk_scene_images.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// Detection works on pictures at most this many pixels on their longer side.
constexpr int kPictureLimit = 1024;

// The key a tone-mapped picture's average brightness lands on.
constexpr double kMiddleGrey = 0.18;

double luminance(const float* rgb)
{
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

// Linear colour of any brightness onto the screen: scaled so that the picture's logarithmic
// average lands on middle grey, compressed by x / (1 + x), encoded with a 2.2 gamma.
QImage toneMapped(const tvkImage& linear)
{
    const int channels = linear.channels;
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const float*>(linear.row(y)) + std::size_t(x) * std::size_t(channels);
    };
    double logSum = 0.0;
    for (int y = 0; y < linear.height; ++y)
        for (int x = 0; x < linear.width; ++x)
            logSum += std::log(1e-4 + std::max(0.0, luminance(pixel(x, y))));
    const double average = std::exp(logSum / (double(linear.width) * double(linear.height)));
    const float scale = float(kMiddleGrey / average);
    QImage picture(linear.width, linear.height, QImage::Format_RGB888);
    for (int y = 0; y < linear.height; ++y) {
        uchar* out = picture.scanLine(linear.height - 1 - y); // the engine's rows run bottom up
        for (int x = 0; x < linear.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = std::max(0.0f, pixel(x, y)[c] * scale);
                *out++ = tvk_float_to_byte(v / (1.0f + v), 1.0f, 2.2f);
            }
    }
    return picture;
}

// The picture as the screen shows it: sRGB-encoded images as they are, linear ones (HDR,
// EXR) tone-mapped.
QImage displayPicture(const tvkImage& image)
{
    if (image.pixel_type == tvkPIXEL_BYTE || (image.pixel_type == tvkPIXEL_FLOAT && image.srgb_encoded)) {
        const std::unique_ptr<tvkImage> bytes = tvk_image_to_byte(image);
        if (!bytes)
            return QImage();
        QImage picture(bytes->width, bytes->height, QImage::Format_RGB888);
        for (int y = 0; y < bytes->height; ++y) {
            const uint8_t* in = bytes->row(y);
            uchar* out = picture.scanLine(bytes->height - 1 - y);
            for (int x = 0; x < bytes->width; ++x, in += bytes->channels)
                out = std::copy(in, in + 3, out);
        }
        return picture;
    }
    const std::unique_ptr<tvkImage> linear = tvk_image_to_float(image);
    return linear ? toneMapped(*linear) : QImage();
}

// The backplate image of the scene as the renderer holds it; a null picture when there is none.
QImage backplatePicture(tvkRT_api* api)
{
    const char* name = api ? api->backplate() : nullptr;
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!name || !*name || !scene)
        return QImage();
    // The scene's image cache hands out the renderer's own image (one more reference).
    tvkImage* image = tvk_image_load(scene, name, true);
    if (!image)
        return QImage();
    QImage picture = displayPicture(*image);
    tvk_image_free(scene, image, false);
    return picture;
}

} // namespace

bool VPerspectiveTool::loadBackplateImage()
{
    QImage picture = backplatePicture(context->realtimeApi());
    if (picture.isNull()) {
        setImage(0, 0, {});
        return false;
    }
    if (std::max(picture.width(), picture.height()) > kPictureLimit)
        picture = picture.scaled(kPictureLimit, kPictureLimit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture = picture.convertToFormat(QImage::Format_RGB888);
    std::vector<float> pixels(std::size_t(picture.width()) * std::size_t(picture.height()) * 3u);
    std::size_t at = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < 3 * picture.width(); ++x)
            pixels[at++] = float(row[x]) / 255.0f;
    }
    setImage(picture.width(), picture.height(), std::move(pixels));
    return true;
}
