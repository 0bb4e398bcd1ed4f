// The timeline of the scene's animations.
#pragma once
#include <QObject>

class VContext;

class VTimelineContext : public QObject
{
    Q_OBJECT

  public:
    explicit VTimelineContext(VContext* context);

  private:
    VContext* context;
};
