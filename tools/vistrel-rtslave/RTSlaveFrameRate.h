#pragma once

#include <QtGlobal>

#include <deque>

// The frame rate a slave reports, taken over its last few frames rather than over the last
// second: a slave whose frames come seconds apart reports its small rate, not nought in most
// seconds. The master allows a slave several of its frame periods of silence, and a slave says
// nothing while it waits for a long pass to take a change.
class RTSlaveFrameRate
{
  public:
    static constexpr int FramesCounted = 8;

    // Times are milliseconds of one steady clock.
    void start(qint64 nowMs);
    void frameSent(qint64 nowMs);
    // Frames per second over the last frames up to now (since the start while fewer were sent).
    double rate(qint64 nowMs) const;

  private:
    qint64 startMs = 0;
    std::deque<qint64> sentAt;
};
