// What is done before a scene file is read: the probe the open dialogs run, the loader's own
// checks, and the search path for the images the scene names. Codes: 0 readable scene, 4 cannot open, 5 too
// short, 11 written by a newer version, 12 not a scene file, 15 a file to import.
#pragma once

int tvkRT_check_scene_file(const char* path);
// The loader's check: the same codes over a longer prefix.
int tvkRT_check_loader_header(const char* path);
// Version check of the loader: 5 when fewer than 8 bytes can be read, 11 when the header
// names a version above the one this program reads, else 0 (4 when the file cannot be opened).
int tvkRT_check_scene_version(const char* path);
// Puts the folder of a scene file first on the engine's search path, so the images it names
// by a relative name are found beside it when it is opened from another folder, before those
// of the same name beside a scene opened earlier.
void tvkRT_add_scene_folder_to_search_path(const char* scene_path);
