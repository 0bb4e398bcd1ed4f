// One bar of the animation timeline: an animation (or a group of linked animations) or a folder
// of bars. Animation bars keep no times of their own: they read and write their animation's
// engine start and duration, so moving a bar moves the animation in the scene.
#pragma once
#include "VTime.h"

#include <QColor>
#include <QList>
#include <QString>

class VFolderTimeline;
class VNode_animation;
class VTimelineContext;

class VTimeline
{
  public:
    enum Kind : int {
        AnimationBar = 0,
        FolderBar = 1,
    };

    VTimeline(int kind, VTimelineContext* context, VFolderTimeline* parent);
    virtual ~VTimeline();
    VTimeline(const VTimeline&) = delete;
    VTimeline& operator=(const VTimeline&) = delete;

    int kind() const { return barKind; }
    // The folder whose child list holds the bar; null for the root folder.
    VFolderTimeline* parent() const { return parentFolder; }
    void setParent(VFolderTimeline* folder) { parentFolder = folder; }
    VTimelineContext* context() const { return owner; }

    virtual QString name() const = 0;
    virtual void setName(const QString& name) = 0;
    virtual QList<VTimeline*> children() = 0;
    // Appends the animation bars of this bar's subtree, depth first in child order.
    virtual void collectAnimations(QList<VTimeline*>& out) = 0;
    virtual VTime start() const;
    virtual void setStart(VTime seconds);
    virtual VTime end() const;
    virtual void setEnd(VTime seconds);
    virtual void setDuration(VTime seconds) = 0;
    virtual bool isLocked() const = 0;
    virtual bool isEditable() const = 0;
    // The left- and right-edge resizes, snapped to the frame grid.
    virtual void setStartFrame(VTime seconds);
    virtual void setEndFrame(VTime seconds);
    virtual void* userData() const { return nullptr; }
    virtual VNode_animation* animationNode() const { return nullptr; }
    virtual bool acceptsChild(VTimeline* other) const;
    virtual void addChild(VTimeline* other);
    virtual QColor color() const = 0;

    // A camera switch: an instant whose end is its start.
    bool isInstantaneous() const;

  protected:
    // The time of the frame nearest to seconds at the context's frame rate.
    VTime snappedToFrame(VTime seconds) const;

  private:
    int barKind;
    VTime ownStart;
    VTime ownEnd;
    VFolderTimeline* parentFolder;
    VTimelineContext* owner;
};
