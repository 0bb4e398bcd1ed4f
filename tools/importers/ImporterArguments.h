// What every importer program does with its command line (VImporterCommand: the fixed format
// argument, the model file, "-" or an output file, the tessellation quality, then the switches
// of the program's kind), its exit codes and its output.
#pragma once
#include "VImporterCommand.h"

#include <cstdio>
#include <string>

// Exit codes of the importer programs.
enum ImporterExit {
    kImporterOk = 0,
    kImporterBadArguments = 1, // not the fixed shape of the command line
    kImporterReadFailed = 2,   // the model cannot be read, or an argument's value is refused
    kImporterUnsupported = 3
};

// Reads the command line for an importer of the kind. On a refusal the message is on standard
// error and exitCode holds the program's exit code; false then.
bool read_importer_command(int argc, char** argv, VImporterCommand::Kind kind, VImporterCommand& out,
                           int& exitCode);
// The file's name without its folder and last extension.
std::string model_base_name(const std::string& path);
// The file's extension from its last dot, lower case, dot included ("" without one).
std::string model_extension(const std::string& path);
// Standard output or the named file, opened for writing; null (with a message) on failure.
FILE* open_importer_output(const std::string& output);
// Closes what open_importer_output gave; false when a write failed.
bool close_importer_output(FILE* stream);
