// Bounds of an imported group and the fit that centres, sizes and grounds it.
#pragma once

class tvkGroup;
class tvkMatrix;

struct VImportBox {
    double min[3] = {1e20, 1e20, 1e20};
    double max[3] = {-1e20, -1e20, -1e20};
};

// Grows the box by the visible geometry of the group under the matrix (the group's own
// transform applied first unless the matrix already includes it); with includeAttached the
// groups attached to it are walked too. Points that are not finite are left out.
void accumulate_group_bounds(const tvkGroup* group, const tvkMatrix& matrix, VImportBox& box,
                             bool includeAttached, bool includesOwn);
// The same walk, keeping the smallest y in lowest.
void lowest_group_point(tvkGroup* group, const tvkMatrix& matrix, double& lowest, bool includeAttached,
                        bool includesOwn);
// Centres (centre), scales (scale; 0: to fit a box 6 wide, 4 high and 6 deep) and grounds
// (snap) the group as seen under matrix; the applied fit P goes into the group, and with
// writeBack matrix becomes P.
void fit_imported_group(tvkGroup* group, double scale, bool centre, bool snap, bool writeBack,
                        tvkMatrix& matrix, bool sceneFile);
