// A point or span of animation time, in seconds held as one float. Frames are
// computed from it and the frame rate by whoever needs them.
#pragma once
#include <QMetaType>
#include <QString>

class VTime
{
  public:
    VTime(float seconds = 0.0f) : m_seconds(seconds) {}

    float seconds() const { return m_seconds; }
    void setSeconds(float seconds) { m_seconds = seconds; }

    // "hh:mm:ss:zzz" (hours may take more digits). Computed in single precision, every
    // step truncating, so the milliseconds show the float's own fraction.
    QString toString() const;

    bool operator==(const VTime& other) const { return m_seconds == other.m_seconds; }

  private:
    float m_seconds;
};

Q_DECLARE_METATYPE(VTime)
