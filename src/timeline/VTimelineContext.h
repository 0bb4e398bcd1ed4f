// The timeline of the scene's animations.
#pragma once
#include <QObject>

class VContext;

class VTimelineContext : public QObject
{
    Q_OBJECT

  public:
    explicit VTimelineContext(VContext* context);

    // Stops playback, announces the empty timeline and forgets its nodes (the tree rebuild
    // calls it before the nodes go).
    void clear();

  signals:
    void clearTimeline();

  private:
    VContext* context;
};
