// Deleting cameras the way the scene page, the camera page and its list and the camera
// properties panel all do it: every question comes first (camera-switch events that start from
// a camera, scene sets bound to it, else a plain confirmation), and only after the user said
// Yes to all of them are the events removed, the sets released and the cameras removed.
#pragma once
#include <QStringList>

#include <vector>

class QWidget;
class VNode;
class tvkScene_manager;

// What a confirmed deletion does besides removing the cameras themselves.
struct VCameraDeletion {
    struct Camera {
        VNode* camera = nullptr;
        std::vector<VNode*> events;
        QStringList sceneSets;
    };
    std::vector<Camera> cameras;

    // Removes one camera of the plan with its events, taking it out of its scene sets; the
    // sets are recorded on the camera's delete element, so undoing it binds them again.
    // Cameras not in the plan are removed alone. Pushes undo elements (the caller groups them).
    void removeCamera(tvkScene_manager* scene, VNode* camera) const;
};

// Asks about the cameras among nodes ("Free Camera" and other nodes are left out) and fills the
// plan. False when the user answered No to any question; nothing has been changed then.
bool confirmCameraDeletion(tvkScene_manager* scene, const std::vector<VNode*>& nodes, QWidget* parent,
                           VCameraDeletion& plan);

// One camera after confirmation, in one undo step; the camera list is rebuilt. True when the
// camera was removed; false when the user answered No (nothing changed).
bool removeCameraAfterConfirmation(tvkScene_manager* scene, VNode* camera, QWidget* parent);
