// Options of a 3D-print export: filled by the export slot (the box) and the export dialog,
// handed by value to the STL writer.
#pragma once

struct VExport_parm {
    float scale = 1.0f; // "Model scale"
    int units = 0;      // 0 inches, 1 mm, 2 cm, 3 m
    int mode = 2;       // fixed value for the writer
    int reserved = 0;   // fixed value for the writer
    double box_min[3] = {0, 0, 0};
    double box_max[3] = {0, 0, 0};
    float edge_length = 1.0f; // "Edge length of exported model"
    bool stop_by_polycount = false;
    bool stop_by_edge_length = false;
    bool flag1 = false;
    int subdivision = 0; // 0 none, 1 normal, 2 adaptive
    int polygon_limit = 100000;
    bool accepted = true;
    bool flag2 = false;
};
