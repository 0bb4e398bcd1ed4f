// The engine's reader for mesh files a scene names (geometry "file"): "tvkT" meshes.
#pragma once

struct tvkMesh;

// Reads the "tvkT" mesh at path into out; false (out unchanged) when it cannot be read or
// its indices point outside its arrays.
bool tvkTrimesh_mesh_loader(const char* path, tvkMesh& out);
// Registers it with the engine.
void tvkTrimesh_register_mesh_loader();
