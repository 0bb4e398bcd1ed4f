// A folder of timeline bars: its extent is the extent of its children, and moving or
// resizing it moves or scales every child. It owns its children.
#pragma once
#include "VTimeline.h"

class VFolderTimeline : public VTimeline
{
  public:
    // name: the folder's path (the context's root folder is "Root timeline").
    VFolderTimeline(const QString& name, VTimelineContext* context, VFolderTimeline* parent);
    // Destroys every child, first to last.
    ~VFolderTimeline() override;

    QString name() const override { return folderName; }
    // Stores the name and announces the change.
    void setName(const QString& name) override;
    QList<VTimeline*> children() override { return childList; }
    void collectAnimations(QList<VTimeline*>& out) override;
    // The earliest child start; 0 when empty.
    VTime start() const override;
    // Shifts every child so that the folder starts there.
    void setStart(VTime seconds) override;
    // The latest child end, never below 0.
    VTime end() const override;
    // Shifts every child so that the folder ends there.
    void setEnd(VTime seconds) override;
    // Scales the children about the folder's start; a folder without span keeps its children.
    void setDuration(VTime seconds) override;
    bool isLocked() const override { return false; }
    bool isEditable() const override { return true; }
    void setStartFrame(VTime seconds) override;
    void setEndFrame(VTime seconds) override;
    // Any animation bar; a folder unless it is this folder or one of its ancestors.
    bool acceptsChild(VTimeline* other) const override;
    // Moves the bar (which has a folder) from its folder into this one.
    void addChild(VTimeline* other) override;
    QColor color() const override { return QColor(152, 158, 27); }

    int folderId() const { return id; }
    void setFolderId(int folderId) { id = folderId; }
    int childCount() const { return int(childList.size()); }
    int indexOfChild(VTimeline* child) const { return int(childList.indexOf(child)); }
    // Places a new bar at the end of this folder.
    void insertChild(VTimeline* child);
    // Takes the bar out of the child list (it is not destroyed); emptied folders above follow.
    void removeChild(VTimeline* child);
    // Destroys every child, without signals.
    void clearChildren();

  private:
    QList<VTimeline*> childList;
    QString folderName;
    int id = 0;
};
