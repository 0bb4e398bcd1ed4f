// The 3D-print writer: a binary STL of the given triangle meshes, each moved by its world
// matrix and scaled from scene units to the export units times the model scale.
#pragma once
#include "VExport_parm.h"

#include "math/tvk_matrix.h"
#include "scene/tvk_object.h"

#include <QString>
#include <vector>

class tvkRT_api;

class gap_seal_extern
{
  public:
    // Writes the file whole or not at all; false (with a critical log message) when it could
    // not be written or the path does not name an STL file.
    bool checkIfClosed(std::vector<tvkMesh_request> meshes, std::vector<tvkMatrix> matrices, QString path,
                       tvkRT_api* api, VExport_parm parm);

    // Export units per scene unit: the scene's metres per unit over the metres of one export
    // unit (inch, mm, cm, m), times the model scale.
    static double unitFactor(double metresPerSceneUnit, int units, float scale);
};
