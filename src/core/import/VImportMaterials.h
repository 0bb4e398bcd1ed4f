// Names of materials an import brings in.
#pragma once
#include <string>

class tvkScene;

// The wanted name when no scene material has it, else the first free of "name #1", "name #2",
// ... (the text after a last "#", if any, is replaced by the number: "Gold #7" → "Gold #1",
// "Part #" → "Part #1").
// Returns the number used (0: the wanted name), or -1 with the last candidate in out when
// none of 4095 was free.
int make_unique_material_name(tvkScene* scene, const char* wanted, std::string& out);
