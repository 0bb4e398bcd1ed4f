/*
 * Holds one scene value as loosely typed parts (numbers as doubles, strings, shader handles, raw
 * bytes) plus a type code, and lays it out in memory as that code requires. The parts are filled
 * first, infer_type() or convert_to() can help settle the code, and pointer() then builds the
 * typed form from whatever the code says. What pointer() returns refers to buffers inside this
 * object, so it must be used before the value is changed, destroyed or asked for another pointer.
 */
#include "language/tvk_scene_value.h"

#include <cmath>
#include <cstring>

void tvkScene_value::clear()
{
    type = 0;
    numbers.clear();
    strings.clear();
    shaders.clear();
    bytes.clear();
}

int tvkScene_value::components(int element_type)
{
    switch (element_type) {
    case tvkCOLOR:
        return 3;
    case tvkFLOAT:
        return 1;
    case tvkVECTOR:
        return 3;
    case tvkINT:
        return 1;
    case tvkBOOLEAN:
        return 1;
    case tvkMATRIX:
        return 16;
    case tvkWINDOW:
        return 4;
    case tvkREGION:
        return 4;
    default:
        return 0;
    }
}

bool tvkScene_value::fits_int32(double v)
{
    // Flag words are often written as unsigned hex (0x80000000): accept the uint32 range.
    return std::isfinite(v) && v == std::floor(v) && v >= -2147483648.0 && v <= 4294967295.0;
}

// Expects a value that passed fits_int32(). The upper half of the uint32 range goes through
// uint32_t to keep its bit pattern, because a direct cast would be out of range: 0x80000000
// (2147483648) becomes -2147483648.
int32_t tvkScene_value::to_int32(double v)
{
    if (v > 2147483647.0)
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int32_t>(v);
}

// Guesses from the count alone, so three numbers give a color, never a vector; convert_to() can
// correct that once the declared type is known. A result of 0 means no guess.
int tvkScene_value::infer_type(bool all_integers) const
{
    if (!strings.empty())
        return strings.size() == 1 && numbers.empty() ? tvkSTRING : 0;
    switch (numbers.size()) {
    case 1:
        return all_integers && fits_int32(numbers[0]) ? tvkINT : tvkFLOAT;
    case 3:
        return tvkCOLOR;
    case 4:
        return tvkWINDOW;
    case 16:
        return tvkMATRIX;
    default:
        return 0;
    }
}

// Changes just the type code; the numbers stay doubles until pointer() lays them out. A value that
// doesn't match keeps its old type.
void tvkScene_value::convert_to(int declared)
{
    if (declared == type || declared <= 0 || (declared & tvkARRAY))
        return;
    if (type == tvkSTRING || declared == tvkSTRING)
        return;
    if (components(declared) != static_cast<int>(numbers.size()))
        return;
    bool integer_target = declared == tvkINT || declared == tvkBOOLEAN || declared == tvkREGION;
    if (integer_target) {
        // One fractional or out-of-range number blocks the whole conversion, so 2.5 given to an
        // int parameter stays a float.
        for (double v : numbers)
            if (!fits_int32(v))
                return;
    }
    type = declared;
}

// Needs at least count * components(element_type) entries in numbers, as the loops don't check.
void tvkScene_value::build_numeric(int element_type, size_t count)
{
    size_t n = count * static_cast<size_t>(components(element_type));
    switch (element_type) {
    case tvkCOLOR:
    case tvkFLOAT:
    case tvkWINDOW: {
        m_storage.resize(n * sizeof(float));
        auto* out = reinterpret_cast<float*>(m_storage.data());
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(numbers[i]);
        break;
    }
    case tvkVECTOR:
    case tvkMATRIX: {
        m_storage.resize(n * sizeof(double));
        std::memcpy(m_storage.data(), numbers.data(), n * sizeof(double));
        break;
    }
    default: { // int, bool, region
        m_storage.resize(n * sizeof(int32_t));
        auto* out = reinterpret_cast<int32_t*>(m_storage.data());
        for (size_t i = 0; i < n; ++i)
            out[i] = to_int32(numbers[i]);
        break;
    }
    }
}

const void* tvkScene_value::pointer()
{
    if (type & tvkARRAY) {
        int element = type & ~tvkARRAY;
        m_array = tvkArray{};
        if (element == tvkSTRING) {
            m_string_pointers.clear();
            for (auto& s : strings)
                m_string_pointers.push_back(s.data());
            m_array.data = m_string_pointers.data();
            m_array.count = static_cast<int32_t>(m_string_pointers.size());
        } else if (element == tvkSHADER) {
            m_array.data = shaders.data();
            m_array.count = static_cast<int32_t>(shaders.size());
        } else {
            int per = components(element);
            // Integer division drops an incomplete last element: 7 numbers in a color array give 7
            // / 3 = 2 colors.
            size_t count = per > 0 ? numbers.size() / static_cast<size_t>(per) : 0;
            build_numeric(element, count);
            m_array.data = m_storage.data();
            m_array.count = static_cast<int32_t>(count);
        }
        if (m_array.count == 0)
            m_array.data = nullptr;
        return &m_array;
    }
    switch (type) {
    case tvkSTRING:
        m_string = strings.empty() ? nullptr : strings[0].data();
        return &m_string;
    case tvkSHADER:
        // The result is the address of a handle, not the handle itself; zero bytes stand for a
        // null handle when there is no shader.
        m_storage.assign(sizeof(tvkShader*), 0);
        if (!shaders.empty())
            std::memcpy(m_storage.data(), &shaders[0], sizeof(tvkShader*));
        return m_storage.data();
    default:
        break;
    }
    if (components(type) > 0) {
        build_numeric(type, 1);
        return m_storage.data();
    }
    // Other codes carry their bytes as written. Pad with zeros so a receiver that reads a
    // fixed size for the code never reads past what we own.
    m_storage = bytes;
    if (m_storage.size() < 128)
        m_storage.resize(128, 0);
    return m_storage.data();
}
