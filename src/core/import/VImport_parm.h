// Options of one import: where the file is, how it is tessellated, oriented, sized and placed,
// what happens to the current scene and its materials, and switches for single importers.
// A plain record, copied by value; the defaults are the main window's before its dialog.
#pragma once
#include <atomic>
#include <cstdint>

// A flag the import thread clears while the GUI thread reads it; copied by value with the record.
class VImportRunningFlag
{
  public:
    VImportRunningFlag() = default;
    VImportRunningFlag(const VImportRunningFlag& other) : on(other.on.load()) {}
    VImportRunningFlag& operator=(const VImportRunningFlag& other)
    {
        on.store(other.on.load());
        return *this;
    }
    VImportRunningFlag& operator=(bool value)
    {
        on.store(value);
        return *this;
    }
    operator bool() const { return on.load(); }

  private:
    std::atomic<bool> on{false};
};

struct VImport_parm {
    // Size modes.
    static constexpr int32_t kAutomaticSize = 0;
    static constexpr int32_t kSameScaleAsLast = 10;
    static constexpr int32_t kKeepOriginalSize = 11;
    static constexpr int kAnimationFileSize = 1024;

    // On entry the last import's transform (update and same-scale imports); on exit the
    // placement that was applied.
    double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const char* file = nullptr; // UTF-8, not owned
    float tessellation = 0.2f;
    int32_t up_axis = 1;  // 0 X, 1 Y, 2 Z, 3 -X, 4 -Y, 5 -Z
    int32_t group_by = 0; // Alias: 0 shader, 1 layer, 2 object
    int32_t size_mode = kAutomaticSize;
    float unit_scale = 0.0f; // metres per model unit; 0 = not given
    bool new_scene = true;
    bool center = true;
    bool snap_to_ground = true;
    bool prefer_last_scale = false;
    bool keep_scene = true;
    bool retain_materials = false;
    bool adjust_camera = true;
    bool adjust_environment = true;
    bool keep_parts = false;
    bool separate_materials = false;
    bool new_importer = true;
    bool group_by_objects = true;
    bool accurate_tessellation = false;
    bool include_nurbs = false;
    bool merge_objects = false;
    bool merge_parts = false;
    bool import_cameras = true;
    bool open_scene = false;
    bool live_link = false;
    VImportRunningFlag running; // set by the caller, cleared by the import thread at its end
    bool update_geometry = false;
    bool take_scene_options = false;
    bool compute_normals = false;
    bool use_animation_file = false;
    char animation_file[kAnimationFileSize] = {};

    // Keeps at most 1023 bytes of the UTF-8 path, cut before a character that would not fit.
    void set_animation_file(const char* utf8);
};
