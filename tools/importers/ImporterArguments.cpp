/*
 * Turns the command line into a parsed command or an exit code, splits model paths into name and
 * extension, and opens and closes the output stream.
 */
#include "ImporterArguments.h"

#include <algorithm>
#include <cctype>
#include <vector>

bool read_importer_command(int argc, char** argv, VImporterCommand::Kind kind, VImporterCommand& out,
                           int& exitCode)
{
    // Skips the program name; with argc at 0, min keeps the start from passing the end.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    std::string error;
    const VImporterCommand::Problem problem = VImporterCommand::parse(arguments, kind, out, error);
    if (problem == VImporterCommand::Problem::None)
        return true;
    std::fprintf(stderr, "%s: %s\n", argc > 0 ? argv[0] : "importer", error.c_str());
    exitCode = problem == VImporterCommand::Problem::Shape ? kImporterBadArguments : kImporterReadFailed;
    return false;
}

std::string model_base_name(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot does not start an extension here: "a.b.step" gives "a.b", but ".step" stays
    // ".step".
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string model_extension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot in a folder name does not count: in "v1.2/part" the dot is at 2 and the slash at 4, so
    // the result is empty.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

FILE* open_importer_output(const std::string& output)
{
    if (output == "-")
        return stdout;
    FILE* stream = std::fopen(output.c_str(), "wb");
    if (!stream)
        std::fprintf(stderr, "cannot write \"%s\"\n", output.c_str());
    return stream;
}

bool close_importer_output(FILE* stream)
{
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    if (stream == stdout)
        return flushed;
    // fclose stands first so that the file is closed even when the flush failed.
    return std::fclose(stream) == 0 && flushed;
}
