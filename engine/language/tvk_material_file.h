// Material files: "//--tvk:mat:%d--", "// Vistrel material file - ...", then for versions
// below 4 one icon line for the file, then one "#define material" block per material
// (versions 4 and up carry each material's icon as the block's first line).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class tvkScene_api;
struct tvkScene_read_options;

// Checks the header and reads the file's materials into the builder. On a bad header it
// warns ("\"%s\" is not a material file\n" or "Unsupported version in material file
// \"%s\"\n") and returns false without reading. `version` receives the file version (1-4).
bool tvk_material_file_read(tvkScene_api* builder, const char* path, int* version);
bool tvk_material_file_read_memory(tvkScene_api* builder, const char* text, size_t size, const char* name,
                                   int* version);
bool tvk_material_file_read_memory(tvkScene_api* builder, const char* text, size_t size, const char* name,
                                   int* version, const tvkScene_read_options& options);

// One material of a file split at its "#define material" lines.
struct tvkMaterial_file_part {
    std::string name; // text between the first two double quotes of the opener line
    std::string text; // from the opener line to the next opener or the end
};
// Splits a material file's text at every "#define material" (case-sensitive) that starts
// a line after optional blanks; what precedes the first opener is the file's head.
std::vector<tvkMaterial_file_part> tvk_material_file_split(const std::string& text,
                                                           std::string* head = nullptr);
