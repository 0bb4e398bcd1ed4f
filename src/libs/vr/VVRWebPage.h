// One write of a turntable's web output: the viewer page, the publishing instructions, the
// frames saved under their grid position and the viewer's script and icons.
//
// <outputFolder>/<folderName>/<pageName>.html, .../instructions.html, and the frames
// <row>_<column>.<ext> with files/ (script, icons, loading icon) in .../<folderName>/.
#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class QUrl;

class VVRWebPage
{
  public:
    VVRWebPage();

    void setFramesFolder(const QByteArray& utf8) { framesFolder = QString::fromUtf8(utf8); }
    void setOutputFolder(const QByteArray& utf8) { outputFolder = QString::fromUtf8(utf8); }
    void setPageName(const QByteArray& utf8) { pageName = QString::fromUtf8(utf8); }
    void setFolderName(const QByteArray& utf8) { folderName = QString::fromUtf8(utf8); }
    void setNameOfDiv(const QByteArray& utf8) { nameOfDiv = QString::fromUtf8(utf8); }
    void setImageExtension(const QString& value) { imageExtension = value; }
    void setLoadingIcon(const QString& value) { loadingIcon = value; }
    void setQuality(int32_t value) { quality = value < 0 ? 0 : (value > 100 ? 100 : value); }
    void setImageWidth(int32_t value) { imageWidth = value; }
    void setImageHeight(int32_t value) { imageHeight = value; }
    void setUCount(int32_t value) { uCount = value; }
    void setVCount(int32_t value) { vCount = value; }
    void setUStartIndex(int32_t value) { uStartIndex = value; }
    void setVStartIndex(int32_t value) { vStartIndex = value; }
    void setViewportWidth(int32_t value) { viewportWidth = value; }
    void setViewportHeight(int32_t value) { viewportHeight = value; }
    void setBackgroundColor(float red, float green, float blue)
    {
        backgroundColor[0] = red;
        backgroundColor[1] = green;
        backgroundColor[2] = blue;
    }
    void setRotationDamping(float value) { rotationDamping = value; }
    void setUMouseSensitivity(float value) { uMouseSensitivity = value; }
    void setVMouseSensitivity(float value) { vMouseSensitivity = value; }
    void setMinZoom(float value) { minZoom = value; }
    void setMaxZoom(float value) { maxZoom = value; }
    void setUWrap(bool value) { uWrap = value; }
    void setVWrap(bool value) { vWrap = value; }
    void setDownScaleToBrowser(bool value) { downScaleToBrowser = value; }
    void setAddDownScaleGUIButton(bool value) { addDownScaleGUIButton = value; }
    void setAddPlayGUIButton(bool value) { addPlayGUIButton = value; }
    void setShowLoading(bool value) { showLoading = value; }
    void setAllowFullscreen(bool value) { allowFullscreen = value; }
    void setOpenInstructions(bool value) { openInstructions = value; }

    // Writes the output tree: false, with a warning naming what, when any of it could not be
    // written. A problem skips what it concerns; a missing page template stops after the frames.
    bool writeVRHtml();
    // Saves every frame <n>.<ext> of the frames folder as <row>_<column>.<ext> in destination;
    // false when a frame could not be saved (frames that cannot be read are skipped).
    bool copyFrames(const QString& destination, int32_t saveQuality) const;
    bool copyResources();
    // Copies prefix + name to destination + the file name of name, replacing an existing file.
    static bool copyResource(const QString& prefix, const QString& name, const QString& destination);

    // The page template with every placeholder filled (exposed for checks).
    QByteArray pageText(const QByteArray& pageTemplate) const;

    // Opens the instruction page when asked; tests put a recorder in place of the browser.
    using UrlOpener = std::function<void(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);

  private:
    // The loading icon to copy: the file itself, or one of the same name next to the scene.
    QString loadingIconSource() const;
    QString frameFolderPath() const;

    QString framesFolder;
    QString outputFolder;
    QString pageName;
    QString folderName = QStringLiteral("3d_images");
    QString nameOfDiv = QStringLiteral("VistrelVR");
    QString imageExtension;
    QString loadingIcon;
    int32_t quality = 80;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t uCount = 0;
    int32_t vCount = 0;
    int32_t viewportWidth = 800;
    int32_t viewportHeight = 800;
    int32_t uStartIndex = 0;
    int32_t vStartIndex = 0;
    float backgroundColor[3] = {1.0f, 1.0f, 1.0f};
    float rotationDamping = 0.95f;
    float uMouseSensitivity = 1.0f;
    float vMouseSensitivity = 1.0f;
    float minZoom = 0.2f;
    float maxZoom = 1.0f;
    bool downScaleToBrowser = false;
    bool addDownScaleGUIButton = false;
    bool addPlayGUIButton = false;
    bool uWrap = true;
    bool vWrap = false;
    bool openInstructions = false;
    bool showLoading = true;
    bool allowFullscreen = true;
};
