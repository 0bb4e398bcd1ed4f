// The model and playback controller of the animation timeline: the current time, the work
// area, the frame rate, the zoom and scroll of the bar view, the bars (one per animation or
// group of linked animations, in folders below one root folder) and the bar selection. It is
// the one road by which the timeline's time reaches the scene and the render settings.
#pragma once
#include "VAnimationTimeline.h"
#include "VFolderTimeline.h"
#include "VNode.h"

#include <QList>
#include <QMap>
#include <QObject>

#include <functional>
#include <vector>

class QTimer;
class VContext;

class VTimelineContext : public QObject
{
    Q_OBJECT

  public:
    // A work-area end of -1 follows the end of the root folder.
    static constexpr float kRootEnd = -1.0f;
    static constexpr double kDefaultFps = 30.0;
    // How often a scene left behind by the throttle looks for a new frame to catch up.
    static constexpr int kCatchUpIntervalMs = 5;

    explicit VTimelineContext(VContext* context);
    // Destroys the root folder and every bar.
    ~VTimelineContext() override;

    VContext* applicationContext() const { return context; }

    // Times, in seconds.
    float currentSec() const { return current; }
    float timelineOffset() const { return offset; }
    float workAreaStart() const { return workStart; }
    // The stored end: kRootEnd, or seconds.
    float workAreaEnd() const { return workEnd; }
    // The end the work area has: the root folder's end while the stored end is kRootEnd.
    float effectiveWorkAreaEnd() const;
    float startTime() const { return 0.0f; }
    float endTime() const;
    float duration() const { return endTime() - startTime(); }

    double fps() const { return framesPerSecond; }
    // Nearest frame, a half going up (2.5 gives 3, -2.5 gives -2).
    int timeToFrame(VTime seconds) const;
    VTime frameToTime(int frame) const;
    int currentFrame() const { return timeToFrame(current); }
    int workAreaStartFrame() const;
    int workAreaEndFrame() const;

    float secsPerPixel() const { return zoom; }
    // How the views show times: 0 seconds, 1 frames.
    int unit() const { return timeUnit; }
    void setUnit(int unit) { timeUnit = unit; }
    bool loop() const { return looping; }
    bool playing() const { return playingFlag; }
    bool removalsEnabled() const { return removals; }
    QTimer* playbackTimer() const { return timer; }
    // Runs while the scene lags the current time (tests fire it by hand).
    QTimer* sceneCatchUpTimer() const { return catchUpTimer; }

    VFolderTimeline* rootTimeline() const { return root; }
    // Every animation with a bar, and its bar.
    const QMap<VNode_animation*, VAnimationTimeline*>& animations() const { return bars; }
    // The bars of the animations that are not hidden.
    int visibleAnimationCount() const;

    // Taken only when finite and at least 1; otherwise the rate stays and a warning is logged.
    void setFps(double framesPerSecondValue);
    void setSecsPerPixel(float seconds);
    // Negative offsets become 0.
    void setTimelineOffset(VTime seconds);
    // Clamps to the timeline, stores the time in the render settings and, at most once per
    // realtime frame shown, moves the scene to it.
    void setCurrentSec(VTime seconds);
    void setCurrentFrame(int frame);
    // The same, the scene moved to the frame at once even when no realtime frame was shown since
    // its last move: a caller that renders the frame itself must not get the time before.
    void setCurrentFrameNow(int frame);
    void setWorkAreaStart(VTime seconds);
    // An end beyond the timeline's end becomes kRootEnd; one before the start is ignored.
    void setWorkAreaEnd(VTime seconds);

    // A bar for the node in the root folder, unless the node is deleted, has one, belongs to a
    // camera that is not active or is linked to an animation that has one.
    void addAnimation(VNode_animation* node);
    // Empties the selection; the node's bar goes (with its emptied folders); notify announces
    // the removal. Playback stops when no visible animation is left.
    void removeAnimation(VNode_animation* node, bool notify);
    // Stops playback, announces the empty timeline, destroys every bar and empties the selection.
    void clear();
    void rebuild(const std::vector<VNode_animation*>& nodes);
    // Announces a change of the node's bar, when it has one.
    void updateTimeline(VNode_animation* node);
    // Renames with undo; a name that is blank after simplifying is ignored.
    void renameAnimation(VNode_animation* node, const QString& name);
    void refreshAnimationNode(VNode_animation* node) { emit refreshAnimationNodeSignal(node); }
    void removeAnimationEdit(bool remove) { emit forceRemoveAnimationEdit(remove); }
    void notifyAnimationHidden(VNode_animation* node, bool hidden) { emit animationHidden(node, hidden); }

    // The selected bars, in selection order; an entry may be null (a node without a bar).
    const QList<VTimeline*>& selection() const { return selected; }
    void clearSelection();
    void setSelectedTimelines(const QList<VTimeline*>& timelines);
    void setSelectedTimeline(VTimeline* timeline);
    // Each node's bar, or a null entry for a node without one.
    void setSelectedAnimations(const QList<VNode_animation*>& nodes);
    // The animations of the selected bars, null entries and folders skipped.
    QList<VNode_animation*> selectedAnimations() const;

    // The monotonic clock playback advances by, in milliseconds (tests step it).
    void setClock(std::function<qint64()> milliseconds);

  public slots:
    void toggleLoop() { looping = !looping; }
    // Refused while the work area ends within its first frame or realtime rendering is paused.
    void beginPlayback();
    void stopPlayback();
    void nextFrame();
    void previousFrame();
    void firstFrame();
    void lastFrame();
    // The scene's frame rate, after a new scene or an edit; a new scene, or an edit that changes
    // the animations' range, also brings the time the scene was loaded with, any other edit
    // keeps the current time.
    void sceneUpdated();

  signals:
    void newTimeline(VTimeline* a, VFolderTimeline* parent);
    void moveTimeline(VTimeline* a, VFolderTimeline* parent);
    void removeTimeline(VTimeline* a, VFolderTimeline* parent);
    void timelineChanged(VTimeline* a);
    void timelineUpdated(VTimeline* a);
    void timelineDeleted(VNode_animation* a);
    void timelineAdded(VNode_animation* a);
    void clearTimeline();
    void playbackStarted();
    void playbackStopped();
    void fpsUpdated();
    void showSceneTree();
    void timelineSelectionChanged();
    void timelineSecsPrPixelChanged();
    void timelineOffsetChanged();
    void timelineWidthChanged(int width);
    void timelineWorkareaUpdated();
    void durationTimeUpdated();
    void currentSecChanged();
    void animationNameUpdated(VNode_animation* node);
    void refreshAnimationNodeSignal(VNode_animation* node);
    void forceRemoveAnimationEdit(bool remove);
    void animationHidden(VNode_animation* node, bool hidden);

  private slots:
    void onPlaybackTimerTimeout();
    // Once a frame was shown, a move the throttle held back (the last step of a scrub) goes
    // through; until then the catch-up timer asks again.
    void catchUpSceneTime();

  private:
    // The bars report their own changes.
    friend class VAnimationTimeline;
    friend class VFolderTimeline;
    void onNewTimeline(VTimeline* a, VFolderTimeline* parent) { emit newTimeline(a, parent); }
    void onMoveTimeline(VTimeline* a, VFolderTimeline* parent) { emit moveTimeline(a, parent); }
    void onTimelineChanged(VTimeline* a) { emit timelineChanged(a); }
    // Announces the removal and removes the folder when it is left empty (up to the root).
    void onRemoveTimeline(VTimeline* a, VFolderTimeline* parent);

    // Whether seconds lies at or beyond the effective work-area end.
    bool atWorkAreaEnd(float seconds) const;
    // Moves the scene to the current time unless no realtime frame was shown since the last move
    // (and the move is not forced).
    void moveSceneTime(bool force = false);

    // Empties the selection and announces it.
    void replaceSelection(const QList<VTimeline*>& timelines);
    bool acceptsFps(double value) const;
    int playbackInterval() const;

    VContext* context;
    float current = 0.0f;
    float offset = 0.0f;
    float workStart = 0.0f;
    float workEnd = kRootEnd;
    double framesPerSecond = kDefaultFps;
    QMap<VNode_animation*, VAnimationTimeline*> bars;
    QList<VTimeline*> selected;
    float zoom = 0.005f;
    VFolderTimeline* root = nullptr;
    QTimer* timer = nullptr;
    QTimer* catchUpTimer = nullptr;
    bool playingFlag = false;
    bool looping = true;
    // The clock's reading up to which playback has advanced the current time.
    qint64 playbackClock = 0;
    std::function<qint64()> clock;
    int timeUnit = 0;
    bool removals = true;
    // The realtime frame count when the scene time last moved; taken on the first time set.
    int lastFrameCount = 0;
    bool frameCountTaken = false;
    // The scene lags the current time: the throttle held its last move back.
    bool sceneTimeBehind = false;
    // A new scene is loading: its first update brings the time it was saved with.
    bool sceneLoading = true;
    // The animations' end when the scene was last updated; an edit that moves it resets the time.
    float updatedRangeEnd = -1.0f;
    // Folders the removal cascade detached, freed once it has finished.
    int removalDepth = 0;
    QList<VFolderTimeline*> detachedFolders;
};
