// A time field in minutes, seconds and milliseconds ("mm.ss.zzz") over an animation
// time in seconds.
#pragma once
#include "VTime.h"

#include <QTimeEdit>

class VTimeEdit : public QTimeEdit
{
    Q_OBJECT
  public:
    explicit VTimeEdit(VTime time, QWidget* parent = nullptr);

    // Without notify no timeChanged(VTime) follows the change.
    void setSeconds(VTime time, bool notify = true);
    VTime seconds() const;

    // Milliseconds of a time in seconds, rounded half away from zero.
    static int millisecondsOf(VTime time);

  signals:
    void timeChanged(VTime time);

  public slots:
    void onTimeChanged(const QTime& time);

  private:
    void connectTime();
    void disconnectTime();
};
