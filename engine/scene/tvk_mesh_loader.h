// Mesh files a scene names (geometry "file"): the engine reads none itself; the program
// registers a reader for its mesh format, and preparing a scene loads such geometry through it.
#pragma once

struct tvkMesh;

// Fills out from the mesh file at path; false when the file cannot be read (out is then
// left as it was).
using tvkMesh_loader = bool (*)(const char* path, tvkMesh& out);

// Replaces the registered reader (nullptr: none; geometry naming a file is then left out).
void tvk_register_mesh_loader(tvkMesh_loader loader);
tvkMesh_loader tvk_registered_mesh_loader();
