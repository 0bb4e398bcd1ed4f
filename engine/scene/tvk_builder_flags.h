// Bits of the render object's builder option word that have a meaning (every other bit is
// stored only). The scene builder reads them; the render object sets them.
#pragma once

enum tvkBuilder_flag : int {
    tvkBUILD_SKIP_CAMERAS = 0x40,
    tvkBUILD_TAKEN_TO_EXTRAS = 0x800,
    tvkBUILD_REUSE_MATERIALS = 0x1000,
    tvkBUILD_ADD_CAMERAS = 0x8000,
    tvkBUILD_PROGRAMMATIC = 0x20000,
    // A read that updates the scene's last import in place instead of adding a new one.
    tvkBUILD_UPDATE_GEOMETRY = 0x40000
};
