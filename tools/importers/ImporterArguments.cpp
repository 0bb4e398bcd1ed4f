#include "ImporterArguments.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr const char* kFormatArgument = "-TarvikBIP *\\n";
constexpr size_t kFirstExtra = 5;

} // namespace

bool ImporterArguments::flag(size_t position) const
{
    return text(position) == "1";
}

std::string ImporterArguments::text(size_t position) const
{
    const size_t index = position - kFirstExtra;
    return position >= kFirstExtra && index < extra.size() ? extra[index] : std::string();
}

bool parse_importer_arguments(int argc, char** argv, ImporterArguments& out)
{
    if (argc < 5 || std::strcmp(argv[1], kFormatArgument) != 0) {
        std::fprintf(stderr, "usage: %s \"%s\" MODEL OUTPUT|- QUALITY [OPTIONS...]\n",
                     argc > 0 ? argv[0] : "importer", kFormatArgument);
        return false;
    }
    out.model = argv[2];
    out.output = argv[3];
    char* end = nullptr;
    out.quality = std::strtod(argv[4], &end);
    if (end == argv[4] || *end) {
        std::fprintf(stderr, "bad tessellation value \"%s\"\n", argv[4]);
        return false;
    }
    out.extra.assign(argv + 5, argv + argc);
    return true;
}

std::string model_base_name(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

std::string model_extension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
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
    return std::fclose(stream) == 0 && flushed;
}
