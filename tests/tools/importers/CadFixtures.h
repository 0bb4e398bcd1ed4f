// Model files written with OpenCASCADE for the CAD importer's tests: an assembly of a box
// 10 x 20 x 30 "Base" (red) and a cylinder of radius 5 and height 20 "Pin" (blue) placed twice.
#pragma once
#include <string>

// The pins' placements (translations) in the assembly.
constexpr double kPinPlacements[2][3] = {{2, 2, 30}, {8, 18, 30}};

// Writes the assembly as STEP and as IGES; false when a writer fails.
bool write_cad_assembly(const std::string& stepPath, const std::string& igesPath);
