// The render API while a realtime network session runs: every operation still reaches the
// in-process API (the inner API), and those that change what the slaves render are told to the
// session first, which sends them to every slave. Frames, the frame rate and the paused state
// come from the session; the in-process renderer stays paused while the slaves render.
// Commands posted to the inner API are still drained while it is paused, so waiting for them
// and running code in its render thread go to it unchanged.
#pragma once
#include "render_api/tvkRT_api_base.h"

#include <QObject>
#include <QSet>
#include <QString>

class RTNetwork;
struct tvkRT_init_parm;

class tvkRT_network_api : public QObject, public tvkRT_api_base
{
    Q_OBJECT

  public:
    // Neither the session nor the inner API is owned.
    tvkRT_network_api(RTNetwork* session, tvkRT_api* inner);
    ~tvkRT_network_api() override;

    // Asks the slaves to load the record's start-up scene, by file name. Returns 0.
    int initSession(const tvkRT_init_parm* parm, int flag);

    int start_rendering() override;
    void stop_rendering() override;
    void set_paused(bool pause, bool wait) override;
    bool is_paused() override;
    const unsigned char* get_frame(bool consume) override;
    const float* get_float_frame(bool consume) override;
    tvkRT_frame_size held_frame_size() override;
    float frame_rate() override;
    bool set_environment(const char* path, bool force_reload) override;
    void set_environment_transform(const double matrix[16], bool fast) override;
    void reload_environment() override;
    void update_environment_lighting() override;
    bool set_settings(const tvkRT_settings* settings, tvkRT_settings_mask mask, int extra) override;
    void set_resolution(int width, int height) override;
    bool get_camera(const char* name, VCameraRecord* record) override;
    void set_camera(const char* name, const VCameraRecord* record, bool copy_shader) override;
    bool update_active_camera(const VCameraRecord* record) override;
    bool use_camera(const char* name) override;
    bool save_camera(const char* name) override;
    bool remove_camera(const char* name) override;
    tvkCamera* active_camera() override;
    bool set_camera_own_environment(const char* name, bool own) override;
    bool hide_object(int object_id) override;
    bool show_object(int object_id) override;
    bool delete_object(int object_id) override;
    bool undelete_object(int object_id) override;
    bool get_object_center(int object_id, double center[3]) override;
    bool get_object_bounds(int object_id, double min[3], double max[3]) override;

  private:
    bool active() const;
    void sendObjectMessage(int type, int objectId);
    void sendWithFrameId(int type);

    RTNetwork* session;
    QSet<QString> cameraNames;
};
