// The scene manager: the scene's node tree, cameras and scene sets over the render API.
#pragma once
#include <QObject>

class VContext;
class tvkRT_api;
struct VCameraRecord;

class tvkScene_manager : public QObject
{
    Q_OBJECT

  public:
    explicit tvkScene_manager(VContext* context);

    void set_render_api(tvkRT_api* api) { renderApi = api; }
    tvkRT_api* render_api() const { return renderApi; }

    // Every change of the view goes through here on its way to the render API.
    void set_camera(const VCameraRecord& record);
    // The active camera's lock bit and its own environment.
    void set_camera_locked(bool on);
    void set_active_camera_viewset(bool on);

    // The scene's animation time, in seconds, set in the engine.
    void set_time(float seconds);
    // Rebuilds the node tree from the engine scene (the tree is not built yet).
    void rebuild_tree();

    // The scene holds NURBS data.
    bool nurbs_data = false;
    // Triangles of the last import.
    qint64 last_import_triangles = 0;

  private:
    VContext* context;
    tvkRT_api* renderApi = nullptr;
};
