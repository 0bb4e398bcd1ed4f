// Model files written with OpenCASCADE for the CAD importer's tests: an assembly of a box
// 10 x 20 x 30 "Base" (red) and a cylinder of radius 5 and height 20 "Pin" (blue) placed twice.
#pragma once
#include <string>

// The pins' placements (translations) in the assembly.
constexpr double kPinPlacements[2][3] = {{2, 2, 30}, {8, 18, 30}};

// Writes the assembly as STEP and as IGES; false when a writer fails.
bool write_cad_assembly(const std::string& stepPath, const std::string& igesPath);

// Writes a ring as STEP: a part "Ring" around the z axis from z = 0 to height, outer radius
// outer, with a bore of radius bore through it; false when the writer fails.
bool write_cad_ring(const std::string& stepPath, double outer, double bore, double height);

// Writes a box of size x size x size millimetres from the origin as STEP and as IGES, each file
// declaring the length unit given ("M", "IN", "MM": the lengths in the file are in it); false
// when a writer fails.
bool write_cad_box_in_unit(const std::string& stepPath, const std::string& igesPath, const double size[3],
                           const char* unit);
