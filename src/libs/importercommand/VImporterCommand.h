// The command line of the importer programs, built by the import manager and read by the
// programs from this one description:
//   PROGRAM -TarvikBIP *\n MODEL OUTPUT QUALITY [SWITCH...]
// OUTPUT "-" puts the scene text on standard output, anything else names the file to write;
// QUALITY is the tessellation quality, a number from 0 to 1. The switches after it belong to
// the importer's kind, each at the position its kind's layout gives: "1" or "0", a number or a
// path. A program takes lists shorter than its layout (missing switches keep their defaults)
// and ignores positions after it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct VImporterCommand {
    // The kinds of importer, each with its own switches.
    enum class Kind {
        Mesh,  // mesh formats: no switches
        Cad,   // the generic CAD importer: accurate tessellation, animation file, NURBS
        Obj,   // OBJ: normals, parts, grouping by objects
        Alias, // Alias: grouping, accurate tessellation, materials by layer, parts, NURBS
        Rhino, // Rhino: NURBS
    };
    // What a parse found wrong.
    enum class Problem {
        None,
        Shape, // not the fixed first four arguments
        Value, // a value that is not a number, not finite, or out of its range
    };

    // Positions in the program's argument list (0 is the program itself).
    static constexpr size_t kMarkerPosition = 1;
    static constexpr size_t kModelPosition = 2;
    static constexpr size_t kOutputPosition = 3;
    static constexpr size_t kQualityPosition = 4;
    static constexpr size_t kFirstSwitchPosition = 5;
    // The fixed first argument: the output is the scene language, streamed.
    static constexpr const char* kFormatMarker = "-TarvikBIP *\\n";
    static constexpr const char* kStandardOutput = "-";
    static constexpr double kLowestQuality = 0.0;
    static constexpr double kHighestQuality = 1.0;
    // Alias grouping: 0 shader, 1 layer, 2 object.
    static constexpr int kHighestGroupBy = 2;

    Kind kind = Kind::Mesh;
    std::string model;
    std::string output = kStandardOutput;
    double quality = 0.2;
    bool accurateTessellation = false; // Cad, Alias
    std::string animationFile;         // Cad: an animation (".fra") file, empty for none
    bool includeNurbs = false;         // Cad, Alias, Rhino
    int groupBy = 0;                   // Alias
    bool separateMaterials = false;    // Alias
    bool keepParts = false;            // Alias, Obj
    bool computeNormals = false;       // Obj
    bool groupByObjects = true;        // Obj: a group per object, else one per material

    // The arguments after the program's name.
    std::vector<std::string> arguments() const;
    // Reads the arguments after the program's name for an importer of the kind. On a problem
    // error says what is wrong and out is left partly filled.
    static Problem parse(const std::vector<std::string>& arguments, Kind kind, VImporterCommand& out,
                         std::string& error);
};
