// The timeline bar of one animation node, standing for every animation linked to it: its
// extent is the node's engine start and duration, and every change is copied to the linked
// animations. Made only by the timeline context.
#pragma once
#include "VTimeline.h"

class VAnimationTimeline : public VTimeline
{
  public:
    VAnimationTimeline(VNode_animation* node, VTimelineContext* context);

    QString name() const override;
    // Renames the node, without undo or signal.
    void setName(const QString& name) override;
    QList<VTimeline*> children() override;
    void collectAnimations(QList<VTimeline*>& out) override;
    VTime start() const override;
    void setStart(VTime seconds) override;
    VTime end() const override;
    // Moves the bar so that it ends there, keeping its engine duration.
    void setEnd(VTime seconds) override;
    // At least one frame.
    void setDuration(VTime seconds) override;
    bool isLocked() const override { return false; }
    bool isEditable() const override { return true; }
    void setStartFrame(VTime seconds) override;
    void setEndFrame(VTime seconds) override;
    VNode_animation* animationNode() const override { return node; }
    // Hands another animation bar to this bar's folder; folders are ignored.
    void addChild(VTimeline* other) override;
    QColor color() const override;

  private:
    // The other live or deleted animations of the node's group.
    QList<VNode_animation*> linkedAnimations() const;
    // Shows the change at once: the scene time is set again, not throttled.
    void refreshSceneTime() const;

    VNode_animation* node;
};
