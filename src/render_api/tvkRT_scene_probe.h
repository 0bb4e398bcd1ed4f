// Header checks made before a scene file is read: the probe the open dialogs run and the
// loader's own checks. Codes: 0 readable scene, 4 cannot open, 5 too short, 11 written by a
// newer version, 12 not a scene file, 15 a file to import.
#pragma once

int tvkRT_check_scene_file(const char* path);
// The loader's check: the same codes over a longer prefix.
int tvkRT_check_loader_header(const char* path);
// Version check of the loader: 5 when fewer than 8 bytes can be read, 11 when the header
// names a version above the one this program reads, else 0 (4 when the file cannot be opened).
int tvkRT_check_scene_version(const char* path);
