/*
 * Splits a rectangle into tiles, row by row, and deals their indices to the workers of a pass. A
 * worker calls next with its previous index until it gets total back.
 */
#include "render_api/tvkRT_tile_table.h"

#include <algorithm>

void tvkRT_tile_table::build(int x0, int x1, int y0, int y1, int threads)
{
    m_tiles.clear();
    const int size = tile_size(threads);
    for (int y = y0; y < y1; y += size) {
        const int row_end = std::min(y + size, y1);
        int x = x0;
        while (x < x1) {
            // With size 32, a width of 90 gives tiles 0-32 and 32-90.
            int end = std::min(x + size, x1);
            // After the first tile of a row, the last one takes the remainder: between one
            // and two tile sizes wide.
            if (x != x0 && x1 - end < size)
                end = x1;
            m_tiles.push_back({x, end, y, row_end});
            x = end;
        }
    }
    const int count = int(m_tiles.size());
    // 40 tiles give 10 static ones; 100 give 32.
    m_static_count = count <= 64 ? count / 4 : 32;
    reset_counter();
}

int tvkRT_tile_table::next(int index, int active, int previous, int total)
{
    const int count = total;
    // With 4 active workers, worker 1 tries 1, 5, 9 and so on.
    const int candidate = previous < 0 ? index : previous + active;
    if (candidate < m_static_count)
        return candidate;
    // This check keeps finished workers from raising the counter further.
    if (m_next.load(std::memory_order_relaxed) >= count)
        return count;
    return std::min(m_next.fetch_add(1, std::memory_order_relaxed), count);
}
