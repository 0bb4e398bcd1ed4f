// One parameter value as the reader collected it from the text, and its binary form for
// tvkScene_api::set_parameter / add_list_value (the value-passing rules of the builder).
// Everything it hands out stays owned by the value: receivers copy what they keep.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/tvk_types.h"

class tvkScene_value
{
  public:
    void clear();

    int type = 0;                     // type code, 0x8000 | element type for arrays
    std::vector<double> numbers;      // numeric components, all elements in order
    std::vector<std::string> strings; // type 10 and string arrays
    std::vector<tvkShader*> shaders;  // type 11 and shader arrays
    std::vector<unsigned char> bytes; // other type codes: the value's raw bytes

    // Components one element of `element_type` takes in `numbers` (0: not numeric).
    static int components(int element_type);
    // Whether a number fits the integer types (integral, within int32 or uint32).
    static bool fits_int32(double v);
    static int32_t to_int32(double v);
    // Type of an untyped value from what was collected (string, int, float, colour,
    // window, matrix); 0 when nothing fits.
    int infer_type(bool all_integers) const;
    // Converts an untyped value to the type a definition declares, when the shapes agree.
    void convert_to(int declared);

    // Pointer in the form set_parameter expects; valid until the value changes.
    const void* pointer();

  private:
    void build_numeric(int element_type, size_t count);

    std::vector<unsigned char> m_storage;
    std::vector<char*> m_string_pointers;
    char* m_string = nullptr;
    tvkArray m_array;
};
