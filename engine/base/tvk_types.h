// Forward declarations of the engine's classes and the shared parameter type codes.
// Include this instead of the full class headers wherever a pointer is enough.
#pragma once
#include <cstdint>

class tvkEngine;
class tvkRender;
class tvkScene;
class tvkGroup;
class tvkGroup_item;
class tvkObject;
class tvkLight;
class tvkCamera;
class tvkMaterial;
class tvkShader;
class tvkInstaller;
class tvkAnimation;
class tvkOptions;
class tvkScene_api;
class tvkImage;
class tvkRay;
class tvkMatrix;
struct tvkShader_definition;

// Parameter type codes, shared by shader and installer parameter tables, the scene
// builder, declarations and the scene language.
enum tvkParameter_type : int {
    tvkCOLOR = 1, // 3 floats (also points and float vectors)
    tvkRAW2 = 2,  // unnamed; passed through as raw bytes
    tvkFLOAT = 3,
    tvkTYPE4 = 4,
    tvkVECTOR = 5, // 3 doubles
    tvkINT = 6,
    tvkBOOLEAN = 7, // one 32-bit int in parameter blocks
    tvkTYPE8 = 8,
    tvkMATRIX = 9,  // 16 doubles, 128 bytes
    tvkSTRING = 10, // char*
    tvkSHADER = 11, // tvkShader*
    tvkWINDOW = 15, // 4 floats
    tvkREGION = 18, // 4 ints
    tvkTYPE19 = 19,
    tvkARRAY = 0x8000 // 0x8000 | element type: {pointer, int32 count}
};

// Array parameter value: elements and their count. Strings are char*, shaders tvkShader*.
struct tvkArray {
    void* data = nullptr;
    int32_t count = 0;
};

// Bytes one value of a (non-array) type occupies in a parameter block.
int tvk_parameter_type_size(int type);
// The alignment of a value of that type (arrays included) in a parameter block.
int tvk_parameter_type_alignment(int type);
// A parameter block offset rounded up to a multiple of the alignment.
constexpr int tvk_parameter_align_up(int offset, int alignment)
{
    return (offset + alignment - 1) / alignment * alignment;
}
