// How the command processor treats each queued command: which family's handler runs it
// and what running it does to the scene-modified flag. One row per command code.
#pragma once
#include <cstdint>

enum class tvkRT_command_family : uint8_t {
    scene,    // the scene model: materials, objects, transforms, hierarchy, time, visibility
    shader,   // the active camera's realtime camera shader: environment, backplate, ground
    renderer, // the realtime renderer, cameras, edits, files, GI and the queue's own markers
};

enum class tvkRT_modified_rule : uint8_t {
    set,     // the command edits the scene: it is marked modified
    kept,    // a view or bookkeeping change: the mark stays as it was
    cleared, // the scene was written: the mark goes
};

struct tvkRT_command_row {
    int code;
    tvkRT_command_family family;
    tvkRT_modified_rule modified;
};

// The row of code. A code without a row runs as a renderer command that does nothing and
// marks the scene modified.
const tvkRT_command_row& tvkRT_command_lookup(int code);
