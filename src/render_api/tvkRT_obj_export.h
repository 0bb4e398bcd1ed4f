// Wavefront OBJ export of the visible scene in world coordinates, with a material file
// holding one simple material (diffuse and specular colour) per written object.
#pragma once
#include <string>

#include "base/tvk_types.h"

// The material file of an OBJ path: a final ".obj" (exactly, lower case) becomes ".mtl",
// any other name gets ".mtl" appended.
std::string tvkRT_obj_material_path(const std::string& obj_path);

// Writes both files (each replaced only when written whole). false (with a critical
// message) when a file could not be written.
bool tvkRT_export_obj(tvkScene* scene, tvkRay* ray, const char* path);
