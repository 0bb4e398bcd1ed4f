// The float image a final render shows in its output window. The "qtgui" output driver fills it
// from the engine's tile threads; the window's view reads it on the GUI thread. Rows are stored
// bottom-up: stored row 0 is the bottom row of the picture.
#pragma once
#include <QObject>

#include <atomic>
#include <cstdint>

class VOutputImage : public QObject
{
    Q_OBJECT

  public:
    VOutputImage();
    ~VOutputImage() override;

    // Bytes a stored image of that size needs (3 or 4 channels).
    static uint64_t memoryNeeded(int width, int height, int channels);

    // Frees any previous buffer, sets the size and allocates zero-filled pixels; false (nothing
    // allocated, size zero) when the memory cannot be had.
    bool allocate(int width, int height, int channels);
    void release();

    float* pixel(int x, int storedRow) { return data + storedRow * rowStride + x * pixelStride; }

    int width = 0;
    int height = 0;
    int channels = 0;
    int rowStride = 0;
    int pixelStride = 0;
    float* data = nullptr;

    // The object that shows the image (the output window); it receives "show", "raise",
    // "setFocus", newRender(QString) and frameDone() by name. Null: nothing is shown.
    QObject* window = nullptr;
    // The user's stop decisions, read by the engine's threads: stop the render, and save what
    // was rendered when stopping. The driver also sets stopRequested after the last frame.
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> saveRequested{false};

  public slots:
    void pixelsUpdated(int sx, int sy, int ex, int ey);

  signals:
    void dataUpdated(int startX, int startY, int endX, int endY);
};
