// What the scene nodes' code reaches through the context every node shares (VNode::context()):
// each is null while there is no context or the context lacks that part.
#pragma once
#include <cstdint>

class VTimelineContext;
class VSceneTreeModel;
class VUndo;
class tvkMaterial_manager;
class tvkRT_api;
class tvkScene;
class tvkScene_manager;

tvkScene_manager* nodeManager();
// The scene manager's model of the tree, where changes of nodes are announced.
VSceneTreeModel* nodeTreeModel();
// The scene manager's render API.
tvkRT_api* nodeApi();
// That API's engine scene.
tvkScene* nodeScene();
VUndo* nodeUndo();
tvkMaterial_manager* nodeMaterials();
VTimelineContext* nodeTimeline();
// Sets (on) or clears bits of an engine flag word: a group's, light's, camera's or
// animation's. The render thread reads these words while it updates its scene, so they change
// under the render API's lock (when there is an API).
void setEngineFlags(int32_t& word, int32_t bits, bool on);
