/*
 * Connects a scene's tile manager with its options, stop state and outputs. tvk_image_tiles_init
 * fixes the layout, workers then loop over get and put, and one thread runs collect, which turns
 * what comes back into output blocks, progress and stop requests. The manager lives in the scene's
 * tvkOutput_set, so the outputs and the tiles share one lifetime.
 */
#include "output/tvk_image_tiles.h"

#include <algorithm>

#include "defs/tvk_options.h"
#include "output/tvk_image_tile.h"
#include "output/tvk_output.h"
#include "output/tvk_output_driver.h"
#include "output/tvk_output_set.h"
#include "scene/tvk_status.h"

bool tvk_image_tiles_init(tvkScene* scene, bool preview, bool, int* width, int* height)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    if (!set)
        return false;
    tvkOptions& o = *scene->options();
    tvkTile_manager::Layout layout;
    layout.width = width && *width > 0 ? *width : o.width;
    layout.height = height && *height > 0 ? *height : o.height;
    int tile = 0;
    // A failed query or a size below 1 falls back to 32, so the layout's tile size is at least 1.
    if (!tvk_info(scene, tvkINFO_TILE_SIZE, &tile) || tile < 1)
        tile = 32;
    layout.tile_size = tile;
    layout.channels = std::max(o.channel_count, 1);
    layout.preview = preview;
    std::copy(o.region, o.region + 4, layout.region);
    o.constant_block = preview ? 1 : 0;
    if (width)
        *width = layout.width;
    if (height)
        *height = layout.height;
    return set->tiles().init(layout);
}

tvkImage_tile* tvk_image_tiles_get(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    if (!set || tvk_stop_requested(scene))
        return nullptr;
    return set->tiles().get();
}

bool tvk_image_tiles_put(tvkImage_tile* tile)
{
    // A worker can finish after the manager has ended, so is_live is asked before the owner
    // pointer is followed.
    if (!tile || !tvkTile_manager::is_live(tile->owner))
        return false;
    return tile->owner->put(tile);
}

bool tvk_image_tiles_put(tvkScene* scene, tvkImage_tile* tile)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    return set && tile && set->tiles().put(tile);
}

bool tvk_image_tiles_collect(tvkScene* scene)
{
    tvkOutput_set* set = tvk_output_set_of(scene);
    if (!set)
        return false;
    tvkTile_manager& tiles = set->tiles();
    auto pixels = [&](tvkImage_tile* element) {
        // The block starts at the element's x, and the tile number lies 24 bytes before that,
        // where deliver looks for the block number.
        tvk_output_put_block(scene, element->block(), element->channels);
        // The render's progress is the share of tiles delivered.
        const int count = tiles.tile_count();
        if (count > 0)
            tvk_progress_set(scene, float(tiles.finished_count()) / float(count));
    };
    auto preview = [&](tvkImage_tile* tile) {
        // The preview value stands for the whole tile until its pixels come.
        tvkImage_block* block = tvk_image_block_alloc(tile->x, tile->y, tile->width, tile->height,
                                                      size_t(tile->channels), tile->number);
        // A constant block holds a single pixel, so only `channels` floats are allocated and
        // copied, whatever the tile's size.
        std::copy(tile->preview, tile->preview + tile->channels, block->pixels());
        tvk_output_put_constant_block(scene, block, tile->channels);
        tvk_image_block_free(block);
    };
    auto stop = [&] {
        if (tvk_stop_requested(scene))
            return true;
        // The outputs are asked only while no stop is pending. Either event ends collecting, and a
        // save is requested before the stop.
        const int event = tvk_output_check_input(scene);
        if (event == tvkOUTPUT_SAVE_AND_STOP)
            tvk_save_request(scene);
        if (event != tvkOUTPUT_NO_EVENT)
            tvk_stop_request(scene);
        return event != tvkOUTPUT_NO_EVENT;
    };
    const bool complete = tiles.collect(pixels, preview, stop);
    // An incomplete collection also stops the manager itself, not just this loop.
    if (!complete)
        tiles.stop();
    return complete;
}

void tvk_image_tiles_exit(tvkScene* scene)
{
    if (tvkOutput_set* set = tvk_output_set_of(scene))
        set->tiles().exit();
}
