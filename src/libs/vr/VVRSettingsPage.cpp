// The viewer's values derived from the turntable settings and the camera, and the page write.
#include "VVRIBooksWidget.h"
#include "VVRSettings.h"
#include "VVRWebPage.h"

#include <QtDebug>

#include <cmath>
#include <limits>

namespace
{

// Adds a half and truncates toward zero, so 2.4 gives 2 and 2.5 gives 3. That is nearest rounding
// for values from zero up; the start index callers clamp whatever comes out below zero.
int32_t rounded(float value)
{
    return int32_t(value + 0.5f);
}

// The column shown first: the one nearest the camera's azimuth.
int32_t uStart(const VVRSettings& s, float azimuth)
{
    if (s.hFrames < 2)
        return 0;
    const float step = (s.uAngleEnd - s.uAngleBegin) / float(s.hFrames);
    float index = std::fabs(s.uAngleBegin - azimuth) / step;
    // Equal begin and end angles make the step zero, and the division then yields infinity or NaN,
    // which must not reach the integer conversion.
    if (!std::isfinite(index))
        return 0;
    if (rounded(index) > 0)
        index -= azimuth / step;
    return qBound(0, rounded(index), s.hFrames - 1);
}

// The row shown first: the one nearest the camera's inclination.
int32_t vStart(const VVRSettings& s, float inclination)
{
    if (s.vFrames < 2)
        return 0;
    // With 5 rows from 0 to 90 degrees the step is 18, so an inclination of 40 gives 2.22 and row
    // 2 comes first.
    const float step = (s.vAngleEnd - s.vAngleBegin) / float(s.vFrames);
    const float index = std::fabs(s.vAngleBegin - inclination) / step;
    if (!std::isfinite(index))
        return 0;
    // In that same grid an inclination of 90 gives index 5, one past the last row, and the clamp
    // brings it back to 4.
    return qBound(0, rounded(index), s.vFrames - 1);
}

// The drag factor of one direction: at most one frame per pixel per degree of range.
float dragFactor(int32_t frames, float range)
{
    // A range of zero, such as a single fixed angle, has nothing to divide by and gets the neutral
    // factor.
    if (std::fabs(range) <= std::numeric_limits<float>::epsilon())
        return 1.0f;
    // 36 frames over 360 degrees give 0.1; 72 frames over 60 degrees would give 1.2 and are held
    // at 1.
    return std::min(1.0f, float(frames) / range);
}

// Neighbouring float values near 360 lie about 0.00003 apart, so this tolerance accepts 360 itself
// and no neighbour. A range of -360 does not count as a full turn.
bool isFullTurn(float range)
{
    return std::fabs(double(range) - 360.0) <= 1e-5;
}

} // namespace

bool VVRSettings::writeWebPage(const QString& framesFolder, bool openInstructions, float azimuth,
                               float inclination, bool& iBooksWritten, bool forceUStart,
                               bool forceVStart) const
{
    iBooksWritten = false;
    if (!hasFrameCountsInRange()) {
        qWarning().noquote() << QStringLiteral(
                                    "The turntable's frame counts %1 x %2 are out of range; no page "
                                    "was written")
                                    .arg(hFrames)
                                    .arg(vFrames);
        return false;
    }
    // The name serves as both the folder and the file name of the page, so it has to be settled
    // before any path is built from it.
    if (!hasSafeName()) {
        qWarning().noquote() << QStringLiteral(
                                    "The turntable output name \"%1\" is not a plain file name; no page "
                                    "was written")
                                    .arg(name);
        return false;
    }
    VVRWebPage page;
    page.setFramesFolder(framesFolder.toUtf8());
    page.setOutputFolder(folder.toUtf8());
    page.setPageName(name.toUtf8());
    page.setFolderName(name.toUtf8());
    page.setImageExtension(imageExtension);
    page.setLoadingIcon(loadingIcon);
    page.setNameOfDiv(name_of_div.toUtf8());
    page.setShowLoading(showLoading);
    page.setAllowFullscreen(allowFullscreen);
    page.setQuality(quality);
    page.setImageWidth(width);
    page.setImageHeight(height);
    page.setUCount(hFrames);
    page.setVCount(vFrames);
    page.setDownScaleToBrowser(downScale);
    page.setAddDownScaleGUIButton(addDownScaleGUIButton);
    page.setAddPlayGUIButton(addPlayGUIButton);
    page.setViewportWidth(viewport_width);
    page.setViewportHeight(viewport_height);
    page.setOpenInstructions(openInstructions);
    page.setBackgroundColor(backgroundColor[0], backgroundColor[1], backgroundColor[2]);

    const float uRange = uAngleEnd - uAngleBegin;
    const float vRange = vAngleEnd - vAngleBegin;
    // An animation's columns follow time instead of angle, so the loop setting decides here and
    // the angle range does not.
    page.setUWrap(vrType == Animation ? animLoop : isFullTurn(uRange));
    page.setVWrap(isFullTurn(vRange));
    page.setRotationDamping(float(rotationDamping) / 100.0f);
    const float sensitivity = float(mouseSensitivity) / 100.0f;
    // The stored sensitivity is a percentage: 36 frames over 360 degrees at 50 give 0.1 * 0.5,
    // passed on as -0.05. The vertical factor keeps its sign.
    page.setUMouseSensitivity(-(dragFactor(hFrames, uRange) * sensitivity));
    page.setVMouseSensitivity(dragFactor(vFrames, vRange) * sensitivity);
    // createOutput forces the last column because it puts the animation's first frame there, for
    // example column 35 of 36.
    page.setUStartIndex(forceUStart ? hFrames - 1 : uStart(*this, azimuth));
    page.setVStartIndex(forceVStart ? vFrames - 1 : vStart(*this, inclination));
    page.setMinZoom(zoomOutEnabled ? float(zoomOut) / 100.0f : 1.0f);
    page.setMaxZoom(zoomInEnabled ? float(zoomIn) / 100.0f : 1.0f);
    const bool written = page.writeVRHtml();

    // The widget's result goes into iBooksWritten alone and does not change the return value,
    // which speaks for the page.
    if (iBooksWidget)
        iBooksWritten = VVRIBooksWidget(this).create();
    return written;
}
