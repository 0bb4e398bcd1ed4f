// One queued renderer command: a fixed record whose arguments are copied in, so the poster
// may return at once. Strings are heap copies that the command processor frees.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// The numbers are written out one by one, with 22, 38 and 45 unused, so a new entry need not shift
// the others. Each code also decides how the argument bytes are laid out, so builder and handler
// must agree on it.
enum tvkRT_command_code : int {
    RTC_UPDATE_ACTIVE_CAMERA = 1,
    RTC_SET_CAMERA = 2,
    RTC_USE_CAMERA = 3,
    RTC_REMOVE_CAMERA = 4,
    RTC_CAMERA_OWN_ENVIRONMENT = 5,
    RTC_SEPIA = 6,
    RTC_FINAL_RENDER_PAUSE = 7,
    RTC_BACKGROUND_RENDER = 8,
    RTC_QUEUE_RENDER = 9,
    RTC_SAVE_SCENE = 10,
    RTC_EXPORT_OBJ = 11,
    RTC_CLEAR_SCENE = 12,
    RTC_APPLY_INSTALLER_EDIT = 13,
    RTC_FREE_INSTALLER_EDIT = 14,
    RTC_ASSIGN_MATERIAL = 15,
    RTC_HIDE_MATERIAL = 16,
    RTC_HIDE_MATERIAL_LEAVE_OUT = 17,
    RTC_SHOW_MATERIAL = 18,
    RTC_SHOW_MATERIAL_LEAVE_OUT = 19,
    RTC_HIDE_MATERIALS_NAMED = 20,
    RTC_SHOW_MATERIALS_NAMED = 21,
    RTC_APPLY_SHADER_EDIT = 23,
    RTC_FREE_SHADER_EDIT = 24,
    RTC_FAST_UPDATES = 25,
    RTC_GROUP_TRANSFORM = 26,
    RTC_GROUP_TRANSFORM_FAST = 27,
    RTC_OBJECT_TRANSFORM = 28,
    RTC_OBJECT_TRANSFORM_FAST = 29,
    RTC_LIGHT_TRANSFORM = 30,
    RTC_LIGHT_TRANSFORM_FAST = 31,
    RTC_HIDE_OBJECT = 32,
    RTC_SHOW_OBJECT = 33,
    RTC_DELETE_OBJECT = 34,
    RTC_UNDELETE_OBJECT = 35,
    RTC_ROUNDED_EDGES = 36,
    RTC_SET_BACKPLATE = 37,
    RTC_RELOAD_BACKPLATE = 39,
    RTC_BACKPLATE_VISIBLE = 40,
    RTC_ADJUST_BACKPLATE = 41,
    RTC_SET_ENVIRONMENT = 42,
    RTC_ENVIRONMENT_TRANSFORM_FAST = 43,
    RTC_ENVIRONMENT_TRANSFORM = 44,
    RTC_ENVIRONMENT_BRIGHTNESS = 46,
    RTC_ENVIRONMENT_SIZE = 47,
    RTC_ENVIRONMENT_GAMMA = 48,
    RTC_ENVIRONMENT_VISIBLE = 49,
    RTC_ENVIRONMENT_HEIGHT = 50,
    RTC_FLAG_80000 = 51,
    RTC_RELOAD_ENVIRONMENT = 52,
    RTC_ENVIRONMENT_LIGHTING = 53,
    RTC_SHADOW_QUALITY = 54,
    RTC_GROUND_SHADOWS = 55,
    RTC_FLATTEN_GROUND = 56,
    RTC_GROUND_REFLECTIONS = 57,
    RTC_GROUND_SIZE = 58,
    RTC_SHARP_SHADOWS = 59,
    RTC_SHADOW_COLOR = 60,
    RTC_GROUND_ILLUMINATION = 61,
    RTC_BACKGROUND_COLOR = 62,
    RTC_ANIMATION_TIME = 63,
    RTC_ILLUMINATION_MODE = 64,
    RTC_RESOLUTION = 65,
    RTC_GLOBAL_ILLUMINATION = 66,
    RTC_RAY_BOUNCES = 67,
    RTC_ALPHA_CHANNEL = 68,
    RTC_GRAPHICS_EFFECTS = 69,
    RTC_ROW_REGION = 70,
    RTC_REGION = 71,
    RTC_VISIBILITY = 72,
    RTC_PAUSE = 73,
    RTC_STEREO = 74,
    RTC_SECOND_EFFECTS = 75,
    RTC_STEREO_SEPARATION = 76,
    RTC_THREADS = 77,
    RTC_SCENE_UNITS = 78,
    RTC_RUN_CALLBACK = 79,
    RTC_FOCUSED_CAUSTICS = 80,
    RTC_GI_SWAP = 81,
    RTC_GI_SWAP_WAIT = 82,
    RTC_SYNC = 83,
    RTC_MOVE_NODE = 84,
    RTC_ANIMATION_UPDATE = 85
};

// The processor unlinks a command, runs it and then frees the record, unless the run keeps it for
// the next time.
struct tvkRT_command {
    static constexpr size_t kArgumentBytes = 256;

    int code;
    // Links the command into one list at a time: pending, deferred or kept.
    tvkRT_command* next;
    // Aligned to 8 so that matrix() can point at doubles in place.
    alignas(8) unsigned char arguments[kArgumentBytes];
    void* target; // engine object, group or light of the transform commands

    // Arguments are laid out by byte offset; values are copied, never aliased.
    template <typename T> T get(size_t offset) const
    {
        // Checks the size of T alone. The caller must keep offset + sizeof(T) within the 256
        // bytes: 248 is the last offset for a double.
        static_assert(sizeof(T) <= kArgumentBytes);
        T value;
        // A byte copy works at any offset, aligned or not, but needs a T that can be copied as
        // plain bytes.
        std::memcpy(&value, arguments + offset, sizeof(T));
        return value;
    }
    template <typename T> void put(size_t offset, const T& value)
    {
        std::memcpy(arguments + offset, &value, sizeof(T));
    }
    // Hands out the stored pointer, not a new copy, so the text is gone once the handler frees it.
    char* string() const { return get<char*>(0); }
    int int_value(size_t offset = 0) const { return get<int>(offset); }
    float float_value(size_t offset = 0) const { return get<float>(offset); }
    uint8_t byte_value(size_t offset = 0) const { return get<uint8_t>(offset); }
    void* pointer(size_t offset = 0) const { return get<void*>(offset); }
    // Points into the command itself, so it is valid only as long as the command, and offset must
    // be a multiple of 8.
    const double* matrix(size_t offset = 0) const
    {
        return reinterpret_cast<const double*>(arguments + offset);
    }
};
// With 8-byte pointers: code 4, padding 4, next 8, arguments 256 and target 8 make 280.
static_assert(sizeof(tvkRT_command) == 280, "queued commands are fixed 280-byte records");
