#include "RTSlaveFrameRate.h"

void RTSlaveFrameRate::start(qint64 nowMs)
{
    startMs = nowMs;
    sentAt.clear();
}

void RTSlaveFrameRate::frameSent(qint64 nowMs)
{
    sentAt.push_back(nowMs);
    if (sentAt.size() > FramesCounted)
        sentAt.pop_front();
}

double RTSlaveFrameRate::rate(qint64 nowMs) const
{
    // Once the last frames are all kept, the periods between them count, from the oldest one;
    // before, every frame since the start. The time up to now counts too: a slave whose frames
    // stopped reports a falling rate.
    const bool full = sentAt.size() == FramesCounted;
    const qint64 span = nowMs - (full ? sentAt.front() : startMs);
    if (span <= 0)
        return 0.0;
    return double(full ? FramesCounted - 1 : qint64(sentAt.size())) * 1000.0 / double(span);
}
