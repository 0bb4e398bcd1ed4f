/*
 * Backs the status of a scene: mode text, progress, request flags, thread slots, per-thread
 * storage and memory figures. The tvkStatus methods do the work, with one mutex over the slots,
 * kept texts, storage and memory map, while the flags and progress are atomics. The free functions
 * check the scene for null and forward to its tvkStatus; the stop and save calls and the
 * scene-less forms fall back to a scene remembered per thread. A thread claims a slot with
 * tvk_scene_thread_init before it asks for the slot's record, and gives it up with
 * tvk_scene_thread_exit.
 */
#include "scene/tvk_status.h"

#include <chrono>
#include <cstring>

#include "scene/tvk_live_scenes.h"
#include "scene/tvk_scene.h"

namespace
{

// The scene the calling thread works for (scene-less status calls act on it).
thread_local tvkScene* t_scene = nullptr;
thread_local int t_slot = -1;

// A null scene leaves the earlier one in place, so a later scene-less call on this thread still
// has its target.
void remember(tvkScene* scene)
{
    if (scene)
        t_scene = scene;
}

tvkScene* scene_or_thread(tvkScene* scene)
{
    return scene ? scene : tvk_thread_scene();
}

// The clock is monotonic but its zero point is arbitrary, so only the difference of two readings
// means anything.
double now_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

tvkStatus::tvkStatus(int thread_count)
{
    resize_slots(thread_count);
}

void tvkStatus::set_mode(const char* text)
{
    if (!text) {
        m_mode = nullptr;
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Nodes of a std::set do not move on later inserts, so the c_str() stays valid for readers
    // that hold it. A text seen before yields its existing node, so repeating a mode adds nothing.
    m_mode = m_texts.insert(text).first->c_str();
}

const char* tvkStatus::mode() const
{
    return m_mode.load();
}

void tvkStatus::copy_mode(char* out, int size) const
{
    if (!out || size <= 0)
        return;
    const char* text = m_mode.load();
    std::strncpy(out, text ? text : "", static_cast<size_t>(size) - 1);
    // strncpy writes no terminator when the text fills the space, so the last byte is set here: a
    // 64-byte buffer holds at most 63 characters of the mode.
    out[size - 1] = '\0';
}

void tvkStatus::set_progress(float fraction)
{
    if (!(fraction >= 0.0f))
        fraction = 0.0f; // also catches NaN
    if (fraction > 1.0f)
        fraction = 1.0f;
    m_progress.store(fraction);
}

int tvkStatus::slot_count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_slots.size());
}

void tvkStatus::resize_slots(int thread_count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A count of 8 gives 136 slots; zero or a negative count is taken as 1 and gives 129.
    const size_t wanted = static_cast<size_t>(thread_count > 0 ? thread_count : 1) + kExtraSlots;
    if (wanted > m_slots.size())
        m_slots.resize(wanted); // never shrink under running threads
}

bool tvkStatus::thread_init(int slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (slot < 0 || slot >= static_cast<int>(m_slots.size()))
        return false;
    Slot& s = m_slots[static_cast<size_t>(slot)];
    s.in_use = true;
    // Gives the slot a zeroed record of 8192 doubles (64 KiB). Storing doubles keeps the base
    // aligned for the 8-byte offsets that tls_alloc returns.
    s.record.assign(kRecordSize / sizeof(double), 0.0);
    return true;
}

// Drops the record and the keyed blocks, so pointers obtained from tls_base or tls_key for this
// slot must not be used afterwards.
void tvkStatus::thread_exit(int slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (slot < 0 || slot >= static_cast<int>(m_slots.size()))
        return;
    Slot& s = m_slots[static_cast<size_t>(slot)];
    s.in_use = false;
    s.record.clear();
    s.keyed.clear();
}

bool tvkStatus::slot_in_use(int slot) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return slot >= 0 && slot < static_cast<int>(m_slots.size()) && m_slots[static_cast<size_t>(slot)].in_use;
}

// Offsets are common to the slots and are not given back. Each start is rounded up to a multiple
// of 8: after a first request of 10 bytes at offset 0, the next one starts at 16. The limit is
// tested by subtraction, so a huge size cannot overflow the sum.
int tvkStatus::tls_alloc(int size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int offset = (m_tls_size + 7) & ~7;
    if (size < 0 || size > kRecordSize - offset)
        return -1;
    m_tls_size = offset + size;
    return offset;
}

void* tvkStatus::tls_base(int slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (slot < 0 || slot >= static_cast<int>(m_slots.size()))
        return nullptr;
    Slot& s = m_slots[static_cast<size_t>(slot)];
    return s.in_use ? s.record.data() : nullptr;
}

// Wipes the storage but keeps the slot claimed. The record is zeroed in place, so its base address
// and the reserved offsets stay valid, whereas the keyed blocks are destroyed and come back zeroed
// at another tls_key call.
void tvkStatus::tls_free(int slot)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (slot < 0 || slot >= static_cast<int>(m_slots.size()))
        return;
    Slot& s = m_slots[static_cast<size_t>(slot)];
    std::fill(s.record.begin(), s.record.end(), 0.0);
    s.keyed.clear();
}

// Unlike tls_base this does not ask for the slot to be in use, which lets threads without a slot
// share slot 0. The block sits on the heap, so its address holds while other keys are added, until
// tls_free or thread_exit.
void* tvkStatus::tls_key(int slot, int key)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (slot < 0 || slot >= static_cast<int>(m_slots.size()))
        return nullptr;
    auto& block = m_slots[static_cast<size_t>(slot)].keyed[key];
    if (!block)
        block = std::make_unique<double[]>(kKeySize / sizeof(double)); // zeroed
    return block.get();
}

void tvkStatus::report_memory(const void* holder, tvkMemory_kind kind, uint64_t bytes)
{
    if (kind < 0 || kind >= tvkMEMORY_KIND_COUNT)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    // Keyed by holder and kind together, so one holder can report geometry and pictures separately
    // and replace either figure without touching the other.
    const auto key = std::make_pair(holder, int(kind));
    if (bytes == 0)
        m_memory.erase(key);
    else
        m_memory[key] = bytes;
}

tvk_memory_use tvkStatus::memory_use() const
{
    tvk_memory_use use;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [key, bytes] : m_memory)
        use.bytes[key.second] += bytes;
    return use;
}

uint64_t tvk_memory_use::total() const
{
    uint64_t sum = 0;
    for (uint64_t b : bytes)
        sum += b;
    return sum;
}

// ---------------------------------------------------------------------------------------

tvkScene* tvk_thread_scene()
{
    // The thread's scene may belong to an engine that has exited since.
    if (t_scene && tvk_engine_scene_alive(t_scene))
        return t_scene;
    // The fallback scene below is returned without being remembered, so the next call looks it up
    // afresh. The result can be null, which the callers here test for.
    t_scene = nullptr;
    return tvk_engine_first_scene();
}

void tvk_mode_set(tvkScene* scene, const char* text)
{
    remember(scene);
    if (scene)
        scene->status().set_mode(text);
}

const char* tvk_mode_get(tvkScene* scene)
{
    return scene ? scene->status().mode() : nullptr;
}

void tvk_progress_set(tvkScene* scene, float fraction)
{
    remember(scene);
    if (scene)
        scene->status().set_progress(fraction);
}

float tvk_progress_get(tvkScene* scene)
{
    return scene ? scene->status().progress() : 0.0f;
}

void tvk_mode_set(const char* text)
{
    if (tvkScene* scene = tvk_thread_scene())
        scene->status().set_mode(text);
}

const char* tvk_mode_get()
{
    return tvk_mode_get(tvk_thread_scene());
}

void tvk_progress_set(float fraction)
{
    if (tvkScene* scene = tvk_thread_scene())
        scene->status().set_progress(fraction);
}

float tvk_progress_get()
{
    return tvk_progress_get(tvk_thread_scene());
}

void tvk_stop_request(tvkScene* scene)
{
    if ((scene = scene_or_thread(scene)))
        scene->status().stop = true;
}

void tvk_stop_request_clear(tvkScene* scene)
{
    if ((scene = scene_or_thread(scene)))
        scene->status().stop = false;
}

bool tvk_stop_requested(tvkScene* scene)
{
    scene = scene_or_thread(scene);
    return scene && scene->status().stop.load();
}

void tvk_save_request(tvkScene* scene)
{
    if ((scene = scene_or_thread(scene)))
        scene->status().save = true;
}

void tvk_save_request_clear(tvkScene* scene)
{
    if ((scene = scene_or_thread(scene)))
        scene->status().save = false;
}

bool tvk_save_requested(tvkScene* scene)
{
    scene = scene_or_thread(scene);
    return scene && scene->status().save.load();
}

void tvk_rendering_done(tvkScene* scene, bool done)
{
    if (!scene)
        return;
    // The start time is stored before the flag drops, so that a reader who finds the render
    // running computes its elapsed time from the new start and not from the previous render's.
    if (!done)
        scene->status().render_started = now_seconds();
    scene->status().rendering_done = done;
}

bool tvk_rendering_done(tvkScene* scene)
{
    return scene && scene->status().rendering_done.load();
}

void tvk_saved_images(tvkScene* scene, bool saved)
{
    if (scene)
        scene->status().saved_images = saved;
}

bool tvk_network_rendering_done(tvkScene*)
{
    return false; // no network renderer inside the engine
}

void tvk_set_render_time(tvkScene* scene, float seconds)
{
    if (scene)
        scene->status().render_time = seconds;
}

void tvk_memory_report(tvkScene* scene, const void* holder, tvkMemory_kind kind, uint64_t bytes)
{
    if (scene)
        scene->status().report_memory(holder, kind, bytes);
}

tvk_memory_use tvk_memory_used(tvkScene* scene)
{
    return scene ? scene->status().memory_use() : tvk_memory_use{};
}

tvk_status_info tvk_get_status(tvkScene* scene)
{
    tvk_status_info info{};
    if (!scene)
        return info;
    tvkStatus& status = scene->status();
    status.copy_mode(info.status, sizeof info.status);
    const uint64_t held = status.memory_use().total();
    // The field has 32 bits, so larger totals are capped instead of wrapping: 5 GiB held shows as
    // 0xffffffff, not as 1 GiB.
    info.memory = held > 0xffffffffULL ? 0xffffffffU : static_cast<uint32_t>(held);
    tvk_info_query(scene, tvkINFO_THREADS, &info.cores);
    info.progress = status.progress();
    info.render_time = status.render_time.load();
    // elapsed stays 0 once rendering is done, and before a first render has set a start time.
    if (!status.rendering_done.load() && status.render_started > 0.0)
        info.elapsed = static_cast<float>(now_seconds() - status.render_started);
    return info;
}

bool tvk_scene_thread_init(tvkScene* scene, int slot)
{
    if (!scene || !scene->status().thread_init(slot))
        return false;
    t_scene = scene;
    t_slot = slot;
    return true;
}

void tvk_scene_thread_exit(tvkScene* scene, int slot)
{
    if (!scene)
        return;
    scene->status().thread_exit(slot);
    // The thread's own slot is forgotten only if it is the one being released; releasing some
    // other slot leaves it alone. t_scene stays set, so scene-less status calls keep reaching this
    // scene.
    if (t_scene == scene && t_slot == slot)
        t_slot = -1;
}

int tvk_tls_alloc(tvkScene* scene, int size)
{
    return scene ? scene->status().tls_alloc(size) : -1;
}

void* tvk_tls_base(tvkScene* scene, int slot)
{
    return scene ? scene->status().tls_base(slot) : nullptr;
}

void tvk_tls_free(tvkScene* scene, int slot)
{
    if (scene)
        scene->status().tls_free(slot);
}

void* tvk_tls_get(tvkScene* scene, int key)
{
    if (!scene)
        return nullptr;
    // The thread's slot number is used only if the scene asked for is the one the thread
    // remembers. Otherwise slot 0 serves, and threads that end up there with the same key get the
    // same block.
    const int slot = (t_scene == scene && t_slot >= 0) ? t_slot : 0;
    return scene->status().tls_key(slot, key);
}

void* tvk_tls_slot_get(tvkScene* scene, int slot, int key)
{
    return scene ? scene->status().tls_key(slot, key) : nullptr;
}
