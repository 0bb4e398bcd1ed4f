// The engine image that holds an HDR editor plug-in's live pixels, shown at once as the
// environment. Plug-in rows come top first; the engine keeps them bottom first. The image
// stays in the scene's image database under its name when the holder goes.
#pragma once
#include <QString>

class tvkImage;
class tvkRT_api;

class VPluginHdrImage
{
  public:
    explicit VPluginHdrImage(tvkRT_api* api);
    ~VPluginHdrImage();
    VPluginHdrImage(const VPluginHdrImage&) = delete;
    VPluginHdrImage& operator=(const VPluginHdrImage&) = delete;

    // Makes the engine image, names it "hdri_internal<n>.hdr" with the first free n from
    // *counter on (the counter keeps the number taken), registers it and shows it as the
    // environment. False when the size cannot be held or there is no scene.
    bool setImage(int* counter, const float* pixels, int width, int height);
    // Rewrites the pixels in place while realtime rendering waits.
    void updatePixels(const float* pixels);

    int width() const { return imageWidth; }
    int height() const { return imageHeight; }
    const QString& name() const { return imageName; }
    const tvkImage* engineImage() const { return image; }

  private:
    void copyFlipped(const float* pixels);

    int imageWidth = 0;
    int imageHeight = 0;
    tvkRT_api* api;
    tvkImage* image = nullptr;
    QString imageName;
};
