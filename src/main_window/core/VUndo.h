// The undo manager: edits record what they are about to change in an element pushed here.
#pragma once
#include "render_api/VCameraRecord.h"
#include "render_api/tvkRT_settings.h"

#include <QByteArray>
#include <QObject>

#include <memory>
#include <vector>

class VContext;
class VNode;

enum VUndoType : int {
    UndoSettings = 2,
    UndoEnvironment = 4,
    UndoBackplate = 5,
    UndoCamera = 6,
    UndoEnvironmentTransform = 22,
    UndoDepthOfField = 31,
};

// One undo element: its type, the group it belongs to and the payload of its type.
struct VUndo_elem {
    int type = 0;
    int groupId = -1;
    // Types 6 and 31: the camera before the change.
    VCameraRecord camera;
    // Type 2: the settings before the change; only the fields of the mask are meaningful.
    tvkRT_settings settings{};
    uint32_t mask = 0;
    // Types 4 and 5: the previous image path (UTF-8).
    QByteArray path;
    // Type 22: the previous environment rotation in degrees.
    float angle = 0.0f;
};

class VUndo : public QObject
{
    Q_OBJECT

  public:
    explicit VUndo(VContext* context);
    ~VUndo() override;

    // A new element of that type on top of the stack for the caller to fill with the previous
    // state; never null.
    VUndo_elem* push(int type, int keyValue, VNode* keyNode);
    // The element on top (the last one pushed), or a scratch element while none was.
    VUndo_elem* scratchElement() { return stack.empty() ? &scratch : stack.back().get(); }

    int count() const { return int(stack.size()); }
    const VUndo_elem* element(int index) const { return stack.at(std::size_t(index)).get(); }

  private:
    VContext* context;
    VUndo_elem scratch;
    std::vector<std::unique_ptr<VUndo_elem>> stack;
};
