// Keeps an undo group open for its lifetime, so that every edit made meanwhile is undone as one
// step. A null undo manager opens nothing.
#pragma once
#include "VUndo.h"

class VUndoGroupScope
{
  public:
    explicit VUndoGroupScope(VUndo* manager) : undo(manager)
    {
        if (undo)
            undo->beginGroup();
    }
    ~VUndoGroupScope()
    {
        if (undo)
            undo->endGroup();
    }
    VUndoGroupScope(const VUndoGroupScope&) = delete;
    VUndoGroupScope& operator=(const VUndoGroupScope&) = delete;

  private:
    VUndo* undo;
};
