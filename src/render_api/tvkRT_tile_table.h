// Tiles of one realtime pass. The first `static_count` tiles are handed out round-robin
// (no atomic traffic); the rest through a shared counter kept on its own cache line.
#pragma once
#include <atomic>
#include <vector>

struct tvkRT_tile {
    int x0, x1, y0, y1; // ends exclusive
};

class tvkRT_tile_table
{
  public:
    // Tile edge: 32 pixels below 9 threads, else 16.
    static int tile_size(int threads) { return threads < 9 ? 32 : 16; }
    void build(int x0, int x1, int y0, int y1, int threads);

    int count() const { return int(m_tiles.size()); }
    int static_count() const { return m_static_count; }
    const tvkRT_tile& tile(int i) const { return m_tiles[size_t(i)]; }
    void reset_counter() { m_next.store(m_static_count, std::memory_order_relaxed); }
    // Next tile index of worker `index` after `previous` (-1 to start), out of `total`
    // (the tile count times the views rendered in a pass); total when done.
    int next(int index, int active, int previous, int total);

  private:
    std::vector<tvkRT_tile> m_tiles;
    int m_static_count = 0;
    alignas(64) std::atomic<int> m_next{0};
    char m_pad[60] = {};
};
