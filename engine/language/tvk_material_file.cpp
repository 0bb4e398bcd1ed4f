/*
 * Reads material files by checking the header line and then handing the unchanged text to the
 * scene reader, to which the header is just a comment. The path variant loads the whole file and
 * joins the memory variant, so both apply the same checks. Splitting is separate: it works on
 * lines of text without the lexer, and the head and the parts joined in order give back the input.
 */
#include "language/tvk_material_file.h"

#include <cstdio>

#include "language/tvk_scene_header.h"
#include "language/tvk_scene_reader.h"
#include "runtime/tvk_messages.h"

namespace
{

const char material_opener[] = "#define material";

bool header_ok(const char* text, size_t size, const char* name, int* version)
{
    int v = tvk_material_text_version(text, size);
    if (v == 0) {
        tvk_warning("\"%s\" is not a material file\n", name);
        return false;
    }
    if (v < 0) {
        tvk_warning("Unsupported version in material file \"%s\"\n", name);
        return false;
    }
    // Written on success only, so the caller's value survives a bad header.
    if (version)
        *version = v;
    return true;
}

// Whether the line starting at `pos` opens a material block (blanks before it allowed).
bool opens_material(const std::string& text, size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    return text.compare(pos, sizeof material_opener - 1, material_opener) == 0;
}

std::string name_between_quotes(const std::string& line)
{
    size_t first = line.find('"');
    if (first == std::string::npos)
        return {};
    size_t second = line.find('"', first + 1);
    if (second == std::string::npos)
        return {};
    return line.substr(first + 1, second - first - 1);
}

} // namespace

bool tvk_material_file_read_memory(tvkScene_api* builder, const char* text, size_t size, const char* name,
                                   int* version, const tvkScene_read_options& options)
{
    // The warning needs a printable name, whereas the scene reader takes the null as it is and
    // substitutes its own default.
    if (!header_ok(text, size, name ? name : "", version))
        return false;
    return tvk_scene_read_memory(builder, text, size, name, options);
}

bool tvk_material_file_read_memory(tvkScene_api* builder, const char* text, size_t size, const char* name,
                                   int* version)
{
    return tvk_material_file_read_memory(builder, text, size, name, version, tvkScene_read_options{});
}

bool tvk_material_file_read(tvkScene_api* builder, const char* path, int* version)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        tvk_warning("Cannot open file \"%s\"\n", path ? path : "");
        return false;
    }
    std::string text;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    // The error flag has to be fetched before fclose, after which the stream must not be touched.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        tvk_warning("Cannot read file \"%s\"\n", path);
        return false;
    }
    return tvk_material_file_read_memory(builder, text.data(), text.size(), path, version);
}

std::vector<tvkMaterial_file_part> tvk_material_file_split(const std::string& text, std::string* head)
{
    std::vector<tvkMaterial_file_part> parts;
    size_t pos = 0;
    size_t part_start = std::string::npos;
    // Closes the section that ends at `end`: the head while no opener has been seen, otherwise the
    // current part. An opener at position 0 gives an empty head; a text without openers becomes
    // the head entirely and yields no parts.
    auto finish = [&](size_t end) {
        if (part_start == std::string::npos) {
            if (head)
                *head = text.substr(0, end);
            return;
        }
        tvkMaterial_file_part part;
        part.text = text.substr(part_start, end - part_start);
        // Searching just the opener line keeps a quoted parameter name in the body from being
        // taken as the material's name.
        part.name = name_between_quotes(part.text.substr(0, part.text.find('\n')));
        parts.push_back(std::move(part));
    };
    while (pos < text.size()) {
        if (opens_material(text, pos)) {
            finish(pos);
            part_start = pos;
        }
        size_t next = text.find('\n', pos);
        // A last line without a line break ends the scan here; the finish call after the loop
        // still includes it.
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    finish(text.size());
    return parts;
}
