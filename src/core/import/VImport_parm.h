// Options of one import: placement, the file, tessellation, axes and the option bytes.
#pragma once
#include <cstdint>

struct VImport_parm {
    static constexpr int kOptionCount = 32;
    // Option bytes the main window sets or reads.
    enum Option { AddToCurrentScene = 16, Merge = 17, OpenAsScene = 18, FromMainWindow = 19 };

    double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    char* file_name = nullptr; // heap copy, owned by whoever filled it
    float tessellation = 0.0f;
    int32_t up_axis = 0;
    int32_t reserved = 0;
    int32_t mode = 0;
    float unit_scale = 0.0f;
    uint8_t options[kOptionCount] = {};
};
