// The timeline of the scene's animations.
#pragma once
#include <QObject>

#include <vector>

class VContext;
#include "main_window/core/VNode.h"

class VTimelineContext : public QObject
{
    Q_OBJECT

  public:
    explicit VTimelineContext(VContext* context);

    // Adds an entry for the animation node unless it is hidden, already present or shares its
    // animation group id with an animation already present.
    void addAnimation(VNode* node);
    // Removes the node's entry (null is ignored); with emitSignal also announces it.
    void removeAnimation(VNode* node, bool emitSignal);
    // Clears the timeline and adds each node.
    void rebuild(const std::vector<VNode*>& nodes);
    // Stops playback, announces the empty timeline and forgets its nodes (the tree rebuild
    // calls it before the nodes go).
    void clear();
    const std::vector<VNode*>& animations() const { return entries; }

    // Wall-clock playback (refused while the work area holds fewer than 2 frames).
    void beginPlayback();
    void stopPlayback();
    bool playing() const { return playingFlag; }
    // End of the root timeline and of the work area, in seconds.
    float endTime() const { return end; }
    void setWorkAreaEnd(float seconds);
    float workAreaEnd() const { return workEnd; }

  signals:
    void clearTimeline();
    void timelineDeleted(VNode* node);
    void playbackStopped();
    void showSceneTree();

  private:
    VContext* context;
    std::vector<VNode*> entries;
    bool playingFlag = false;
    float end = 0.0f;
    float workEnd = 0.0f;
};
