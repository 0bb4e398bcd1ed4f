// The timeline of the scene's animations.
#pragma once
#include <QObject>

#include <vector>

class VContext;
#include "VNode.h"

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

    // The selected timelines, as their entries' animation nodes.
    const std::vector<VNode*>& selectedAnimations() const { return selection; }
    // Selects the timelines of those animation nodes (a linked node selects its group's entry;
    // a node without an entry selects nothing); an empty list clears. Announces the change.
    void setSelectedAnimations(const std::vector<VNode*>& nodes);
    void clearSelection();
    // Announces a change of the node's timeline, when the node has one.
    void updateTimeline(VNode* node);

    // Wall-clock playback, refused while the work area holds fewer than 2 frames. Callers
    // refuse it while realtime rendering is paused.
    void beginPlayback();
    void stopPlayback();
    bool playing() const { return playingFlag; }

    // The timeline's span in seconds: it starts at 0 and ends where its last animation ends
    // (a camera switch ends where it starts), never before 0.
    float startTime() const { return 0.0f; }
    float endTime() const;
    float duration() const { return endTime() - startTime(); }
    // The work area's end; kRootEnd follows the end of the timeline.
    static constexpr float kRootEnd = -1.0f;
    float workAreaEnd() const { return workEnd; }
    float effectiveWorkAreaEnd() const;
    // An end beyond the timeline's end becomes kRootEnd; one before the start is ignored.
    void setWorkAreaEnd(float seconds);
    double fps() const { return framesPerSecond; }
    void setFps(double framesPerSecondValue);

  signals:
    void clearTimeline();
    void timelineDeleted(VNode* node);
    void timelineSelectionChanged();
    // The entry's animation node.
    void timelineChanged(VNode* node);
    void playbackStarted();
    void playbackStopped();
    void fpsUpdated();
    void timelineWorkareaUpdated();
    void showSceneTree();

  private:
    // The entry that stands for the node: itself, or the entry of its animation group.
    VNode* entryOf(const VNode* node) const;

    VContext* context;
    std::vector<VNode*> entries;
    std::vector<VNode*> selection;
    bool playingFlag = false;
    float workEnd = kRootEnd;
    double framesPerSecond = 30.0;
};
