// Removing a camera the way the camera page and the camera properties panel both do it: the
// user confirms when camera-switch events name the camera and when scene sets are bound to
// it; the events go with the camera, the sets lose it.
#pragma once

class QWidget;
class VNode;
class tvkScene_manager;

// True when the camera was removed; false when the user answered No (nothing changed).
bool removeCameraAfterConfirmation(tvkScene_manager* scene, VNode* camera, QWidget* parent);
