#include "VPreviewFrameWait.h"

#include "tvkRT_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <memory>

namespace
{

constexpr int kPollMs = 5;
// In frame mode a frame is given up after this long without enough new frames.
constexpr qint64 kFrameModeLimitMs = 30000;

} // namespace

VPreviewFrameWait::VPreviewFrameWait(tvkRT_api* api, const QSize& size, const Limits& limits)
    : api(api), size(size), limits(limits)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    clock = [timer] { return timer->elapsed(); };
    pause = [] {
        QThread::msleep(kPollMs);
        QCoreApplication::processEvents();
    };
}

qint64 VPreviewFrameWait::limitMs() const
{
    if (limits.mode == 0)
        return qint64(double(limits.seconds) * 10000.0);
    return kFrameModeLimitMs;
}

bool VPreviewFrameWait::enough(qint64 elapsedMs) const
{
    // The time is up once a frame of this picture came: a renderer that has finished refining
    // delivers no newer one, and waiting for it would take the whole limit.
    if (limits.mode == 0)
        return taken > 0 && double(elapsedMs) >= double(limits.seconds) * 1000.0;
    return taken > limits.frames;
}

bool VPreviewFrameWait::takeFrame()
{
    const float* frame = api->get_float_frame(true);
    if (!frame)
        return false;
    const tvkRT_frame_size held = api->held_frame_size();
    // An API that does not tell the size hands out frames of the size it was given.
    const int width = held.width > 0 ? held.width : size.width();
    const int height = held.width > 0 ? held.height : size.height();
    if (width != size.width() || height != size.height())
        return false;
    frameChannels = held.channels == 4 ? 4 : 3;
    pixels.assign(frame, frame + size_t(width) * size_t(height) * size_t(frameChannels));
    ++taken;
    if (countFrame)
        countFrame();
    return true;
}

VPreviewFrameWait::Outcome VPreviewFrameWait::wait()
{
    taken = 0;
    pixels.clear();
    const qint64 start = clock();
    for (;;) {
        const bool fresh = takeFrame();
        if ((fresh || limits.mode == 0) && enough(clock() - start))
            return Outcome::Ready;
        if (cancelled && cancelled())
            return Outcome::Cancelled;
        if (clock() - start >= limitMs())
            return Outcome::TimedOut;
        pause();
    }
}
