// Header lines of scene files, job scenes, import requests and material files, and the
// header probe that tells what kind of file a path holds before it is read.
#pragma once
#include <cstddef>
#include <ctime>

class tvkScene_api;

// The scene language version this engine writes and reads.
constexpr int tvk_scene_language_version = 7;

// Probe results.
enum tvkScene_probe : int {
    tvkPROBE_OK = 0, // a scene file this version can read
    tvkPROBE_CANNOT_OPEN = 4,
    tvkPROBE_TOO_SHORT = 5,  // fewer than the minimum bytes
    tvkPROBE_NEWER = 11,     // header version above 7
    tvkPROBE_NOT_SCENE = 12, // no "//---tarvik:tsk:" at the start
    tvkPROBE_IMPORT = 15     // second line starts with "//---import:tsk:1"
};

// Probes the first `read_limit` bytes of a file (200 for the open dialogs, 400 for the
// loader); fewer than `min_bytes` give tvkPROBE_TOO_SHORT.
int tvk_scene_file_probe(const char* path, size_t read_limit = 200, size_t min_bytes = 16);
// The same on bytes in memory (already limited by the caller).
int tvk_scene_text_probe(const char* bytes, size_t size, size_t min_bytes = 16);
// What a probe result other than tvkPROBE_OK says, for messages ("file too short", ...).
const char* tvk_scene_probe_text(int code);

// Scene file: magic line, "// Vistrel Scene File - <version>", "// Created <ctime>".
void tvk_scene_header_write(tvkScene_api* writer, const char* version_text, std::time_t created);
// Job scene: magic line, "// Vistrel Scene File - <version>" and a blank line; footer at the end.
void tvk_job_scene_header_write(tvkScene_api* writer, const char* version_text);
void tvk_job_scene_footer_write(tvkScene_api* writer);
// Import request: magic line, then the line that marks the file as one to import.
void tvk_import_request_header_write(tvkScene_api* writer);

// Material files.
// Writes "//--tvk:mat:%d--" and "// Vistrel material file - <version>"; returns the version
// written (4 when given less than 1).
int tvk_material_file_header_write(tvkScene_api* writer, int version, const char* version_text);
// Version from the first bytes of a file: 1 ("0" and "1"), 2, 3 or 4; 0 when the bytes are
// no material file (fewer than 16 or no "//--tvk:mat:"); -1 for an unsupported version.
int tvk_material_text_version(const char* bytes, size_t size);
