// Hands out the tiles of one image to render threads and collects what they render.
// Independent of any scene: the caller says what to do with finished tiles and when to
// stop. Every operation is thread-safe; collect runs on one thread while workers get and
// put.
//
// With a preview pass every tile is first handed out in state tvkTILE_PREVIEW; a tile put
// back with its preview value is queued again behind the others and handed out a second
// time for its pixels. A tile is finished when an element with its pixels comes back or
// when the tile itself comes back without pixels (stopped, no memory); every tile's pixels
// are delivered at most once and only for the tile's own rectangle.
//
// Tiles are handed out from the centre of the image (or region) outwards, nearest first:
// the subject of a product shot, usually its costliest part, is rendered first and the
// cheaper border last, so threads that run out of tiles wait less for the last ones.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct tvkImage_tile;

class tvkTile_manager
{
  public:
    struct Layout {
        int width = 0; // image size
        int height = 0;
        int tile_size = 32;               // tile edge
        int channels = 4;                 // floats per element pixel
        bool preview = false;             // hand every tile out for a preview value first
        int region[4] = {-1, -1, -1, -1}; // x0, y0, x1, y1 (ends excluded); -1 = edge
    };
    using Deliver = std::function<void(tvkImage_tile* tile)>;
    using Stop_test = std::function<bool()>;

    tvkTile_manager();
    ~tvkTile_manager();
    tvkTile_manager(const tvkTile_manager&) = delete;
    tvkTile_manager& operator=(const tvkTile_manager&) = delete;

    // Lays the tiles over the image (or its region). false for an empty area.
    bool init(const Layout& layout);
    // Next tile, or nullptr when none is left or the manager was stopped.
    tvkImage_tile* get();
    // A tile back (its preview value set, or unrendered) or an element with its pixels.
    // Ownership: true means accepted, and an accepted element becomes the manager's (freed
    // after delivery). false means refused with a warning (a duplicate, a tile no longer
    // outstanding, an element from before a re-initialisation, a wrong rectangle): the
    // element stays the caller's, who frees it. A tile itself is always the manager's.
    bool put(tvkImage_tile* tile);
    // Delivers finished elements (pixels) and preview values on the calling thread until
    // every tile is finished (true) or stop_test answers true (false). The callbacks must
    // not keep the pointers. stop_test is asked whenever something arrives and at least
    // every poll_ms milliseconds.
    bool collect(const Deliver& pixels, const Deliver& preview, const Stop_test& stop_test, int poll_ms = 50);
    // Ends the hand-out: get answers nullptr and a waiting collect returns.
    void stop();
    // Frees every tile and element; the manager can be initialised again.
    void exit();

    int tile_count() const;
    int finished_count() const;
    const Layout& layout() const { return m_layout; }
    // Whether this manager is alive (for pointers that come back from outside).
    static bool is_live(const tvkTile_manager* manager);

  private:
    struct Slot;
    int slot_of(const tvkImage_tile* tile) const;
    void finish(int slot, tvkImage_tile* element);          // caller holds m_lock
    void order_from_centre(int x0, int y0, int x1, int y1); // the queue; caller holds m_lock

    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    Layout m_layout;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::deque<int> m_queue;               // slots waiting to be handed out
    std::deque<tvkImage_tile*> m_elements; // finished elements not yet delivered
    std::deque<int> m_previews;            // slots whose preview value is not yet delivered
    int m_finished = 0;
    bool m_stopped = false;
};
