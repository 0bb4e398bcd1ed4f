// The command line every importer program takes: the fixed format argument, the model file,
// "-" (scene text to standard output) or an output file, the tessellation quality, then the
// switches of the program's kind.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct ImporterArguments {
    std::string model;
    std::string output; // "-": standard output
    double quality = 0.2;
    // Positions 5 and on, as given ("1"/"0" switches, paths).
    std::vector<std::string> extra;

    // Whether position (from 5) is "1"; false when missing.
    bool flag(size_t position) const;
    // The text at position (from 5), empty when missing.
    std::string text(size_t position) const;
};

// Exit codes of the importer programs.
enum ImporterExit {
    kImporterOk = 0,
    kImporterBadArguments = 1,
    kImporterReadFailed = 2,
    kImporterUnsupported = 3
};

// False (with a message on standard error) when the list does not have the fixed shape.
bool parse_importer_arguments(int argc, char** argv, ImporterArguments& out);
// The file's name without its folder and last extension.
std::string model_base_name(const std::string& path);
// The file's extension from its last dot, lower case, dot included ("" without one).
std::string model_extension(const std::string& path);
// Standard output or the named file, opened for writing; null (with a message) on failure.
FILE* open_importer_output(const std::string& output);
// Closes what open_importer_output gave; false when a write failed.
bool close_importer_output(FILE* stream);
