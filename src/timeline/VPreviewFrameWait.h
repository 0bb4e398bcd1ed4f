// Waits for the realtime renderer to refine one preview frame: takes the renderer's new float
// frames until enough time passed (mode 0) or enough new frames came (mode 1), and keeps a copy
// of the last one. The wait is bounded: it ends when the user stops the preview, and gives up
// after a limit when the renderer delivers nothing new.
#pragma once
#include <QSize>
#include <QtGlobal>

#include <functional>
#include <vector>

class tvkRT_api;

class VPreviewFrameWait
{
  public:
    // How long one preview frame renders: mode 0 at least `seconds`, mode 1 until more than
    // `frames` new realtime frames came.
    struct Limits {
        int mode = 1;
        float seconds = 2.5f;
        int frames = 8;
    };
    enum class Outcome { Ready, TimedOut, Cancelled };

    // Frames of another size than `size` (rendered before the preview's size reached the
    // renderer) are not taken.
    VPreviewFrameWait(tvkRT_api* api, const QSize& size, const Limits& limits);

    // The milliseconds of a monotonic clock (tests step it); by default the wall clock.
    void setClock(std::function<qint64()> milliseconds) { clock = std::move(milliseconds); }
    // One poll interval: by default 5 ms of sleep, then the pending events.
    void setPause(std::function<void()> pauseOnce) { pause = std::move(pauseOnce); }
    // Read between polls; true ends the wait.
    void setCancelCheck(std::function<bool()> check) { cancelled = std::move(check); }
    // Called for every new frame taken.
    void setFrameCounter(std::function<void()> counter) { countFrame = std::move(counter); }

    // The milliseconds after which a frame is given up.
    qint64 limitMs() const;

    Outcome wait();
    // The frames taken by the last wait, and a copy of the last one (empty when none came).
    int framesTaken() const { return taken; }
    const std::vector<float>& lastFrame() const { return pixels; }
    int channels() const { return frameChannels; }

  private:
    bool enough(qint64 elapsedMs) const;
    bool takeFrame();

    tvkRT_api* api;
    QSize size;
    Limits limits;
    std::function<qint64()> clock;
    std::function<void()> pause;
    std::function<bool()> cancelled;
    std::function<void()> countFrame;
    int taken = 0;
    std::vector<float> pixels;
    int frameChannels = 3;
};
