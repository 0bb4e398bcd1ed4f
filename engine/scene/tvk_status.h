// Per-scene status: the mode text and progress of the current long operation, stop and
// save requests, rendering-done flags, the thread slot table and per-thread storage.
// Every operation is safe to call from any thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class tvkScene;

// What a scene's render holds in memory, by kind: the status figure is their sum.
enum tvkMemory_kind {
    tvkMEMORY_GEOMETRY,      // vertices, normals, texture coordinates, indices, material slots
    tvkMEMORY_ACCELERATION,  // ray acceleration trees and the copies they trace
    tvkMEMORY_PICTURES,      // textures, environment, backplate
    tvkMEMORY_FRAME_BUFFERS, // the image being rendered and its passes
    tvkMEMORY_KIND_COUNT
};

struct tvk_memory_use {
    uint64_t bytes[tvkMEMORY_KIND_COUNT] = {};
    uint64_t total() const;
};

class tvkStatus
{
  public:
    static constexpr int kModeSize = 256;
    static constexpr int kExtraSlots = 128; // slots above the render thread count

    explicit tvkStatus(int thread_count);

    void set_mode(const char* text); // nullptr clears
    // Texts are kept (once per distinct text) for the scene's life, so a reader on another
    // thread never sees a text being overwritten.
    const char* mode() const;
    void copy_mode(char* out, int size) const;
    void set_progress(float fraction);
    float progress() const { return m_progress.load(); }

    std::atomic<bool> stop{false};
    std::atomic<bool> save{false};
    std::atomic<bool> rendering_done{true};
    std::atomic<bool> saved_images{false};
    std::atomic<float> render_time{0.0f};
    double render_started = 0.0;

    // Thread slots: [0, slot_count). false for a slot outside the table.
    int slot_count() const;
    void resize_slots(int thread_count);
    bool thread_init(int slot);
    void thread_exit(int slot);
    bool slot_in_use(int slot) const;

    // Per-thread storage: alloc reserves size bytes in every slot's record and returns
    // their offset (-1 when the record is full); base gives a slot's record (nullptr when
    // the slot is not in use). Records have a fixed size, so a base handed to a running
    // thread stays valid when another part allocates later.
    static constexpr int kRecordSize = 64 * 1024;
    int tls_alloc(int size);
    void* tls_base(int slot);
    void tls_free(int slot);
    // Keyed storage of one slot (kKeySize bytes, zeroed when first used).
    static constexpr int kKeySize = 1024;
    void* tls_key(int slot, int key);

    // Memory: each holder (a compiled scene, an output's frame) reports what it holds of a
    // kind whenever that changes; a new report replaces its last one, 0 withdraws it.
    void report_memory(const void* holder, tvkMemory_kind kind, uint64_t bytes);
    tvk_memory_use memory_use() const;

  private:
    struct Slot {
        bool in_use = false;
        std::vector<double> record; // tls_alloc'd bytes
        std::map<int, std::unique_ptr<double[]>> keyed;
    };
    mutable std::mutex m_lock;
    std::set<std::string> m_texts;
    std::atomic<const char*> m_mode{nullptr};
    std::atomic<float> m_progress{0.0f};
    std::vector<Slot> m_slots;
    int m_tls_size = 0;
    std::map<std::pair<const void*, int>, uint64_t> m_memory; // (holder, kind) -> bytes
};

// ---- status calls (per scene) ----
void tvk_mode_set(tvkScene* scene, const char* text);
const char* tvk_mode_get(tvkScene* scene); // nullptr when none
void tvk_progress_set(tvkScene* scene, float fraction);
float tvk_progress_get(tvkScene* scene);
// Scene-less forms: the calling thread's scene (set by tvk_scene_thread_init or by the
// last status call with a scene on this thread), else the first engine's scene.
void tvk_mode_set(const char* text);
const char* tvk_mode_get();
void tvk_progress_set(float fraction);
float tvk_progress_get();
tvkScene* tvk_thread_scene();

void tvk_stop_request(tvkScene* scene);
void tvk_stop_request_clear(tvkScene* scene);
bool tvk_stop_requested(tvkScene* scene);
void tvk_save_request(tvkScene* scene);
void tvk_save_request_clear(tvkScene* scene);
bool tvk_save_requested(tvkScene* scene);
void tvk_rendering_done(tvkScene* scene, bool done);
bool tvk_rendering_done(tvkScene* scene);
void tvk_saved_images(tvkScene* scene, bool saved);
bool tvk_network_rendering_done(tvkScene* scene);
void tvk_set_render_time(tvkScene* scene, float seconds);

// The memory a scene's render holds (see tvkStatus::report_memory); a null scene holds none.
void tvk_memory_report(tvkScene* scene, const void* holder, tvkMemory_kind kind, uint64_t bytes);
tvk_memory_use tvk_memory_used(tvkScene* scene);

struct tvk_status_info {
    uint32_t memory; // bytes the scene's render holds (tvk_memory_used; capped at 4 GiB - 1)
    char status[64]; // current mode text, NUL-terminated
    int cores;
    float elapsed;     // time of the current render
    float render_time; // time given to tvk_set_render_time
    float progress;
};
tvk_status_info tvk_get_status(tvkScene* scene);

// Thread slots and per-thread storage.
bool tvk_scene_thread_init(tvkScene* scene, int slot);
void tvk_scene_thread_exit(tvkScene* scene, int slot);
int tvk_tls_alloc(tvkScene* scene, int size);
void* tvk_tls_base(tvkScene* scene, int slot);
void tvk_tls_free(tvkScene* scene, int slot);
// Keyed storage of the calling thread's slot (slot 0 for threads without one).
void* tvk_tls_get(tvkScene* scene, int key);
// Keyed storage of a given thread slot (null for a slot out of range).
void* tvk_tls_slot_get(tvkScene* scene, int slot, int key);
