// The ease of an animation step: its kind, as stored with the animation, and the
// curve that maps linear progress to eased progress.
#pragma once
#include <QMetaType>
#include <QObject>

class VEase
{
    Q_GADGET
  public:
    // The numbers are stored with animations and are the ease chooser's item indices.
    enum Kind : qint32 {
        Linear = 0,
        EaseIn = 1,
        EaseOut = 2,
        EaseInOut = 3,
    };
    Q_ENUM(Kind)

    VEase(Kind kind = Linear) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    void setKind(Kind kind) { m_kind = kind; }

    // Eased progress of this kind at linear progress t (clamped to 0..1 first).
    double value(double t) const { return value(m_kind, t); }
    // The same for any kind value; a kind outside 0..3 gives 0 inside the open interval.
    static double value(Kind kind, double t);

  private:
    Kind m_kind;
};

Q_DECLARE_METATYPE(VEase)
