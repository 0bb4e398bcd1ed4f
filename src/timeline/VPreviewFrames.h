// The animation preview's pictures and video: their sizes, the conversion of a realtime float
// frame into an 8-bit picture, the file names in the preview's folder and the encoder's
// argument list.
#pragma once
#include <QSize>
#include <QString>
#include <QStringList>

class QImage;

// Frames are written as "img_0.jpg", "img_1.jpg", ... from the work area's first frame on.
QString previewFrameFileName(int index);
// The video the encoder makes beside the frames.
QString previewVideoFileName();

// The size the realtime view renders preview frames at: the realtime size fitted into 600 x 480
// with its aspect ratio, an odd width or height made one smaller (the encoder wants even sizes).
QSize previewFrameSize(const QSize& realtime);
// The player's size: the realtime size fitted into 640 x 480 with its aspect ratio.
QSize previewPlayerSize(const QSize& realtime);

// The encoder's arguments for the frames of a preview at fps frames a second.
QStringList previewEncoderArguments(double fps);

// One colour component of the realtime image as a byte: pow(brightness x value, 1 / gamma),
// at most 1, times 255 truncated. Negative and undefined values give 0.
unsigned char previewByte(float value, float brightness, float gamma);

// Converts a float frame (channels floats per pixel, 3 or 4, rows bottom up) of image's size
// into image (Format_RGB888), top row first.
void convertPreviewFrame(const float* pixels, int channels, float brightness, float gamma, QImage& image);
