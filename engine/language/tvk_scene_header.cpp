/*
 * Writes the opening lines of the engine's text files through the builder's raw_text and
 * recognises them again from a file's first bytes. A scene probe first tests the magic, then
 * compares the version number, and looks at the following line to tell an import request from a
 * scene. Material headers are matched against a fixed set of spellings instead of being parsed.
 * The scene lexer skips these lines as comments, so a caller that cares about the version has to
 * probe before reading.
 */
#include "language/tvk_scene_header.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scene/tvk_scene_api.h"

namespace
{

const char scene_magic[] = "//---tarvik:tsk:";
const char import_marker[] = "//---import:tsk:1";
const char material_magic[] = "//--tvk:mat:";

// Header version: the number after the second ':' up to the next '-'. -1 when one of
// these characters is missing (no version test is made then).
long header_version(const std::string& text)
{
    size_t first = text.find(':');
    if (first == std::string::npos)
        return -1;
    size_t second = text.find(':', first + 1);
    if (second == std::string::npos)
        return -1;
    size_t dash = text.find('-', second + 1);
    if (dash == std::string::npos)
        return -1;
    // In "//---tarvik:tsk:7---" the second ':' is at index 15 and the next '-' at 17, which leaves
    // "7". Text without digits gives 0 and so does not count as newer.
    std::string number = text.substr(second + 1, dash - second - 1);
    return std::strtol(number.c_str(), nullptr, 10);
}

bool is_import(const std::string& text)
{
    // Second line: the first position after a line break that is followed by '/'.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        // With "\r\n" the match comes at the '\n', since the '\r' is not followed by '/'. The
        // first line found this way decides, whatever it holds.
        if ((text[i] == '\n' || text[i] == '\r') && text[i + 1] == '/')
            return text.compare(i + 1, sizeof import_marker - 1, import_marker) == 0;
    }
    return false;
}

} // namespace

int tvk_scene_text_probe(const char* bytes, size_t size, size_t min_bytes)
{
    if (!bytes || size < min_bytes)
        return tvkPROBE_TOO_SHORT;
    // Handled as a zero-terminated text, as the header readers of the program do.
    std::string text(bytes, strnlen(bytes, size));
    if (text.compare(0, sizeof scene_magic - 1, scene_magic) != 0)
        return tvkPROBE_NOT_SCENE;
    bool import = is_import(text);
    // Tested before the import result is used: an import request with a higher version is reported
    // as newer.
    if (header_version(text) > tvk_scene_language_version)
        return tvkPROBE_NEWER;
    return import ? tvkPROBE_IMPORT : tvkPROBE_OK;
}

const char* tvk_scene_probe_text(int code)
{
    switch (code) {
    case tvkPROBE_CANNOT_OPEN:
        return "cannot open the file";
    case tvkPROBE_TOO_SHORT:
        return "file too short";
    case tvkPROBE_NEWER:
        return "written by a newer version";
    case tvkPROBE_NOT_SCENE:
        return "not a scene file";
    case tvkPROBE_IMPORT:
        return "an import request, not a scene";
    default:
        return "bad header";
    }
}

int tvk_scene_file_probe(const char* path, size_t read_limit, size_t min_bytes)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f)
        return tvkPROBE_CANNOT_OPEN;
    std::string buffer(read_limit, '\0');
    // A short file gives n below read_limit; n, not the buffer size, is held against min_bytes.
    size_t n = std::fread(buffer.data(), 1, read_limit, f);
    std::fclose(f);
    return tvk_scene_text_probe(buffer.data(), n, min_bytes);
}

void tvk_scene_header_write(tvkScene_api* writer, const char* version_text, std::time_t created)
{
    // Stays a bare line break when ctime returns null, so the "Created" line is still ended. The
    // text from ctime brings its own line break and is copied because it lives in a static buffer.
    char when[64] = "\n";
    if (const char* text = std::ctime(&created))
        std::snprintf(when, sizeof when, "%s", text);
    // The 7 is spelled out in three writers here and has to change together with
    // tvk_scene_language_version.
    std::string header = "//---tarvik:tsk:7---\n// Vistrel Scene File - " +
                         std::string(version_text ? version_text : "") + "\n// Created " + when;
    writer->raw_text(header.c_str());
}

void tvk_job_scene_header_write(tvkScene_api* writer, const char* version_text)
{
    std::string header = "//---tarvik:tsk:7---\n// Vistrel Scene File - " +
                         std::string(version_text ? version_text : "") + "\n\n";
    writer->raw_text(header.c_str());
}

void tvk_job_scene_footer_write(tvkScene_api* writer)
{
    // The leading line break puts the footer on its own line even if the last statement did not
    // end one.
    writer->raw_text("\n// End Vistrel\n");
}

void tvk_import_request_header_write(tvkScene_api* writer)
{
    // The marker must start right after the first line break, where is_import looks for it.
    writer->raw_text("//---tarvik:tsk:7---\n//---import:tsk:1---\n");
}

int tvk_material_file_header_write(tvkScene_api* writer, int version, const char* version_text)
{
    if (version < 1)
        version = 4;
    std::string header = "//--tvk:mat:" + std::to_string(version) + "--\n// Vistrel material file - " +
                         std::string(version_text ? version_text : "") + "\n";
    writer->raw_text(header.c_str());
    return version;
}

int tvk_material_text_version(const char* bytes, size_t size)
{
    if (!bytes || size < 16 || std::strncmp(bytes, material_magic, sizeof material_magic - 1) != 0)
        return 0;
    // Fifteen characters cover the magic, one digit and "--". Version 10 would give
    // "//--tvk:mat:10-", which equals none of the spellings and ends as -1.
    std::string first(bytes, 15);
    if (first == "//--tvk:mat:0--" || first == "//--tvk:mat:1--")
        return 1;
    if (first == "//--tvk:mat:2--")
        return 2;
    if (first == "//--tvk:mat:3--")
        return 3;
    if (first == "//--tvk:mat:4--")
        return 4;
    return -1;
}
