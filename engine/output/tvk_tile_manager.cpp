/*
 * Keeps one slot per tile and passes slot indices through a work queue and a preview list, while
 * finished elements wait in a third list until collect delivers them. One mutex guards all of
 * this, and put wakes collect through a condition variable. Tile pointers stay valid only until
 * exit or the next init, because the slots own them. A separate process-wide registry, with its
 * own lock, records which managers exist.
 */
#include "output/tvk_tile_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <set>

#include "output/tvk_image_tile.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"

namespace
{
std::mutex& live_lock()
{
    // Built on first use, so a manager constructed during static initialisation finds it ready.
    static std::mutex m;
    return m;
}
// Guarded by live_lock(). Only addresses are compared, so is_live never dereferences the pointer
// it is asked about.
std::set<const tvkTile_manager*>& live_managers()
{
    static std::set<const tvkTile_manager*> s;
    return s;
}
} // namespace

size_t tvk_image_tile_element_size(const tvkImage_tile* tile)
{
    if (!tile)
        return 0;
    // Each factor is widened before multiplying, so large tiles do not overflow int. A 32 x 32
    // tile with 4 channels needs 16384 bytes after the struct.
    return sizeof(tvkImage_tile) + size_t(std::max(tile->width, 0)) * size_t(std::max(tile->height, 0)) *
                                       size_t(std::max(tile->channels, 0)) * sizeof(float);
}

tvkImage_tile* tvk_image_tile_element(const tvkImage_tile* tile)
{
    if (!tile)
        return nullptr;
    auto* element = static_cast<tvkImage_tile*>(tvk_malloc2(tvk_image_tile_element_size(tile), 4));
    // Copies only the struct, not pixels: put later matches its number and rectangle against the
    // slot. The preview pointer is cleared below because that buffer belongs to the slot.
    std::memcpy(element, tile, sizeof *element);
    element->state = tvkTILE_DONE;
    element->preview = nullptr;
    return element;
}

// Held by unique_ptr, so the tile's address survives growth of the slot vector; put recognises a
// tile by that address.
struct tvkTile_manager::Slot {
    tvkImage_tile tile{};
    std::vector<float> preview;
    bool handed_out = false;
    bool finished = false;
};

tvkTile_manager::tvkTile_manager()
{
    std::lock_guard<std::mutex> guard(live_lock());
    live_managers().insert(this);
}

tvkTile_manager::~tvkTile_manager()
{
    {
        // Unregistered before anything is freed, so is_live already answers false while the tiles
        // go.
        std::lock_guard<std::mutex> guard(live_lock());
        live_managers().erase(this);
    }
    exit();
}

bool tvkTile_manager::is_live(const tvkTile_manager* manager)
{
    std::lock_guard<std::mutex> guard(live_lock());
    return live_managers().count(manager) != 0;
}

bool tvkTile_manager::init(const Layout& layout)
{
    // Must run before the lock is taken, since exit locks the same non-recursive mutex.
    exit();
    std::lock_guard<std::mutex> guard(m_lock);
    m_layout = layout;
    m_layout.tile_size = std::max(layout.tile_size, 1);
    m_layout.channels = std::max(layout.channels, 1);
    m_stopped = false;
    const int* r = layout.region;
    const int x0 = std::clamp(r[0] < 0 ? 0 : r[0], 0, std::max(layout.width, 0));
    const int y0 = std::clamp(r[1] < 0 ? 0 : r[1], 0, std::max(layout.height, 0));
    // The end is clamped to at least the start, so a reversed region becomes empty. On a
    // 100-pixel-wide image, x from 90 to 200 becomes 90 to 100.
    const int x1 = std::clamp(r[2] < 0 ? layout.width : r[2], x0, std::max(layout.width, 0));
    const int y1 = std::clamp(r[3] < 0 ? layout.height : r[3], y0, std::max(layout.height, 0));
    if (x1 <= x0 || y1 <= y0)
        return false;

    const int size = m_layout.tile_size;
    int number = 0;
    for (int y = y0; y < y1; y += size) {
        for (int x = x0; x < x1; x += size) {
            auto slot = std::make_unique<Slot>();
            slot->preview.assign(size_t(m_layout.channels), 0.0f);
            tvkImage_tile& t = slot->tile;
            t.owner = this;
            // The number equals the slot's index, which slot_of relies on.
            t.number = number++;
            t.state = layout.preview ? tvkTILE_PREVIEW : tvkTILE_DONE;
            t.thread = -1;
            t.channels = m_layout.channels;
            t.preview = slot->preview.data();
            t.x = x;
            t.y = y;
            // Border tiles shrink to fit: at width 100 and size 32 the last column starts at 96
            // and is 4 wide.
            t.width = std::min(size, x1 - x);
            t.height = std::min(size, y1 - y);
            m_queue.push_back(int(m_slots.size()));
            m_slots.push_back(std::move(slot));
        }
    }
    order_from_centre(x0, y0, x1, y1);
    return true;
}

void tvkTile_manager::order_from_centre(int x0, int y0, int x1, int y1)
{
    // Doubled coordinates keep the centres whole; ties go in row order.
    auto distance = [&](int index) {
        const tvkImage_tile& t = m_slots[size_t(index)]->tile;
        // For a 96 x 32 area with size 32 the doubled centres are 32, 96 and 160 against 96, so
        // the order is tile 1, 0, 2.
        const int64_t dx = int64_t(2 * t.x + t.width) - (x0 + x1);
        const int64_t dy = int64_t(2 * t.y + t.height) - (y0 + y1);
        return dx * dx + dy * dy;
    };
    std::stable_sort(m_queue.begin(), m_queue.end(), [&](int a, int b) { return distance(a) < distance(b); });
}

tvkImage_tile* tvkTile_manager::get()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_stopped || m_queue.empty())
        return nullptr;
    Slot& slot = *m_slots[size_t(m_queue.front())];
    m_queue.pop_front();
    slot.handed_out = true;
    return &slot.tile;
}

// Caller holds m_lock. This checks only the range; put must still compare address or rectangle, as
// a number from an earlier layout can fit too.
int tvkTile_manager::slot_of(const tvkImage_tile* tile) const
{
    if (tile->number < 0 || size_t(tile->number) >= m_slots.size())
        return -1;
    return tile->number;
}

// Counts the tile when it arrives, not when it is delivered. Setting finished makes put refuse any
// later return of it.
void tvkTile_manager::finish(int slot, tvkImage_tile* element)
{
    m_slots[size_t(slot)]->finished = true;
    m_slots[size_t(slot)]->handed_out = false;
    ++m_finished;
    if (element)
        m_elements.push_back(element);
}

bool tvkTile_manager::put(tvkImage_tile* tile)
{
    if (!tile)
        return false;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const int index = slot_of(tile);
        Slot* slot = index >= 0 ? m_slots[size_t(index)].get() : nullptr;
        // Address identity separates the manager's own tile from an element, which is a separate
        // allocation carrying the same number.
        const bool own = slot && tile == &slot->tile;
        if (own) {
            // The tile itself: a preview value, or back without pixels.
            if (slot->handed_out && !slot->finished) {
                slot->handed_out = false;
                // A preview goes to the delivery list and the tile to the back of the work queue.
                // After a stop the tile is finished instead, since get would not hand it out
                // again.
                if (tile->state == tvkTILE_PREVIEW_DONE && m_layout.preview &&
                    std::find(m_previews.begin(), m_previews.end(), index) == m_previews.end() &&
                    !m_stopped) {
                    m_previews.push_back(index);
                    m_queue.push_back(index);
                } else {
                    finish(index, nullptr);
                }
                accepted = true;
            }
        } else if (slot && !slot->finished && slot->handed_out && tile->state == tvkTILE_DONE &&
                   tile->x == slot->tile.x && tile->y == slot->tile.y && tile->width == slot->tile.width &&
                   tile->height == slot->tile.height && tile->channels == slot->tile.channels) {
            finish(index, tile);
            accepted = true;
        }
    }
    if (!accepted) {
        // Never shown twice or out of place; a refused element stays the caller's.
        tvk_warning("Image tile %d handed back twice or out of place, ignored\n", int(tile->number));
        return false;
    }
    // Notified after the lock is released, so the woken collect need not wait for this thread to
    // leave it.
    m_arrived.notify_all();
    return true;
}

bool tvkTile_manager::collect(const Deliver& pixels, const Deliver& preview, const Stop_test& stop_test,
                              int poll_ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        while (!m_elements.empty() || !m_previews.empty()) {
            tvkImage_tile* element = nullptr;
            tvkImage_tile* preview_tile = nullptr;
            if (!m_previews.empty()) {
                preview_tile = &m_slots[size_t(m_previews.front())]->tile;
                m_previews.pop_front();
            } else {
                element = m_elements.front();
                m_elements.pop_front();
            }
            // Callbacks run unlocked, so workers can get and put during a slow delivery, and a
            // callback can itself call the manager without deadlocking.
            lock.unlock();
            if (preview_tile && preview)
                preview(preview_tile);
            if (element) {
                if (pixels)
                    pixels(element);
                // Freed even when no pixels callback was given.
                tvk_free(element);
            }
            lock.lock();
        }
        // Both lists are empty here, so a full count means everything was delivered. Tested before
        // m_stopped, so a stopped manager whose tiles all came back still returns true. With no
        // slots it returns true at once.
        if (m_finished == int(m_slots.size()))
            return true;
        if (m_stopped)
            return false;
        lock.unlock();
        const bool stop_now = stop_test && stop_test();
        lock.lock();
        if (stop_now) {
            m_stopped = true;
            return false;
        }
        // Checked again because a put may have arrived while stop_test ran unlocked, and its
        // notification would have been missed.
        if (m_elements.empty() && m_previews.empty() && m_finished < int(m_slots.size()))
            m_arrived.wait_for(lock, std::chrono::milliseconds(std::max(poll_ms, 1)));
    }
}

void tvkTile_manager::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Tiles already handed out can still be put back, but get gives out no more.
        m_stopped = true;
    }
    m_arrived.notify_all();
}

void tvkTile_manager::exit()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Only undelivered elements remain here; collect takes each one off the list before delivering
    // and freeing it.
    for (tvkImage_tile* element : m_elements)
        tvk_free(element);
    m_elements.clear();
    m_previews.clear();
    m_queue.clear();
    m_slots.clear();
    m_finished = 0;
}

int tvkTile_manager::tile_count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return int(m_slots.size());
}

int tvkTile_manager::finished_count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Includes tiles returned without pixels and those still awaiting delivery.
    return int(m_slots.size()) > 0 ? m_finished : 0;
}
