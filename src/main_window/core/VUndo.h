// The undo manager: edits record what they are about to change in an element pushed here.
#pragma once
#include "render_api/VCameraRecord.h"

#include <QObject>

class VContext;
class VNode;

enum VUndoType : int {
    UndoCamera = 6,
    UndoDepthOfField = 31,
};

// One undo element: its type, the group it belongs to and the payload of its type.
struct VUndo_elem {
    int type = 0;
    int groupId = -1;
    // Types 6 and 31: the camera before the change.
    VCameraRecord camera;
};

class VUndo : public QObject
{
    Q_OBJECT

  public:
    explicit VUndo(VContext* context);

    // An element of that type for the caller to fill with the previous state; never null.
    VUndo_elem* push(int type, int keyValue, VNode* keyNode);
    // Returned by a push that records nothing.
    VUndo_elem* scratchElement() { return &scratch; }

  private:
    VContext* context;
    VUndo_elem scratch;
};
