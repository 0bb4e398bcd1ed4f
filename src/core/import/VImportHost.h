// What an import and the query server need of the application core, which implements it: the
// realtime view's render API, camera activation and fitting, the active scene set's engine group,
// the CAD link's import, the import session's steps on the core and the answers to local clients.
#pragma once
#include <QByteArray>

#include <functional>
#include <vector>

class tvkRT_api;
class tvkGroup;
class QXmlStreamWriter;

// A material preview made ready on the GUI thread and rendered on a worker thread: fills rgba
// with size x size RGBA bytes; false when there was nothing to render or the rendering stopped.
using VMaterialPreviewJob = std::function<bool(QByteArray& rgba)>;

// One scene-tree node as local clients are told about it.
struct VQueryNode {
    QByteArray name;
    int type = 0; // 1 group, 2 object
    int materialId = -1;
    bool shown = true;
    bool deleted = false;
    std::vector<VQueryNode> children;
};

class VImportHost
{
  public:
    virtual ~VImportHost() = default;
    // The render API of the realtime view (null while there is none).
    virtual tvkRT_api* importApi() = 0;
    // Makes the named camera the active one.
    virtual void activateCamera(const char* name) = 0;
    // Moves the active camera so that it looks at the box (GUI thread).
    virtual void fitCameraToBox(const double min[3], const double max[3]) = 0;
    // The engine group of the active scene set; null when no scene set is active.
    virtual tvkGroup* activeSceneSetGroup() = 0;
    // Imports the CAD link connection that is waiting (GUI thread); true when it went through.
    virtual bool liveLinkImport() { return false; }

    // The import session's steps on the core (GUI thread).
    // The application's flag that an import runs.
    virtual void setImportRunning(bool /*on*/) {}
    // Before the import thread works: the selection goes for a new scene, the timeline always.
    virtual void clearForImport(bool /*newScene*/) {}
    // After an import: the scene tree read again from the engine, the scene's active camera
    // made the view's.
    virtual void rebuildSceneTree() {}
    // Stops timeline playback; answers whether it was playing.
    virtual bool stopTimelinePlayback() { return false; }
    virtual void startTimelinePlayback() {}
    // Before a model import the user asked for: playback stopped, realtime rendering resumed,
    // the move tool left.
    virtual void prepareModelImport() {}
    // After a model import went through: NURBS rendering for a scene of NURBS data alone, and
    // the undo history cleared.
    virtual void modelImported() {}

    // What the query server tells local clients (GUI thread).
    // The realtime camera's position, view direction and up vector; false without a camera.
    virtual bool queryCamera(double* /*position*/, double* /*direction*/, double* /*up*/) { return false; }
    // The scene manager's top-level nodes with their subtrees.
    virtual std::vector<VQueryNode> querySceneNodes() { return {}; }
    // Writes the material's "name", "type" and "parameters" elements; false when no material has
    // the id.
    virtual bool writeMaterialInfo(qint64 /*id*/, QXmlStreamWriter& /*writer*/) { return false; }
    // Renders the material's preview, size x size RGBA bytes; false when no material has the id.
    // The default preview job calls it on the query server's worker thread.
    virtual bool renderMaterialPreview(qint64 /*id*/, int /*size*/, QByteArray& /*rgba*/) { return false; }

    // Previews are rendered off the GUI thread, one at a time: the query server asks for the
    // job here (GUI thread) and runs it on a worker; null when no material has the id.
    virtual VMaterialPreviewJob materialPreviewJob(qint64 id, int size)
    {
        return [this, id, size](QByteArray& rgba) { return renderMaterialPreview(id, size, rgba); };
    }
    // Asks the preview job now running to end soon (any thread); the server throws its result
    // away. Jobs made afterwards render normally.
    virtual void stopMaterialPreview() {}
};
