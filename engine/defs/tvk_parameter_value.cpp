/*
 * Converts single typed values held in raw memory and parses their text form. Scalars pass through
 * a double between a typed read and a typed write, while larger values are copied whole or
 * converted component by component. One table of component counts and storage kinds decides which
 * types the copying and parsing paths accept. Nothing here keeps state, and a failed call leaves
 * the destination value unwritten.
 */
#include "defs/tvk_parameter_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "base/tvk_types.h"

namespace
{

bool is_scalar(int type)
{
    return type == tvkINT || type == tvkFLOAT || type == tvkBOOLEAN;
}

// A double holds every int32 and every float exactly, so this step loses nothing; rounding or
// truncation happens only on writing.
double read_scalar(int type, const void* from)
{
    if (type == tvkFLOAT) {
        float f;
        std::memcpy(&f, from, sizeof f);
        return f;
    }
    int32_t i;
    std::memcpy(&i, from, sizeof i);
    return i;
}

int32_t to_int32(double v)
{
    // Out-of-range and NaN values saturate instead of invoking undefined behaviour.
    if (std::isnan(v))
        return 0;
    // The limits are tested before the cast, so infinities and values such as 3e9 end at a limit;
    // in between, the cast drops the fraction, and -2.9 gives -2.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

void write_scalar(int type, void* to, double v)
{
    if (type == tvkFLOAT) {
        float f = static_cast<float>(v);
        std::memcpy(to, &f, sizeof f);
        return;
    }
    // The boolean test looks at the double before any truncation: 0.4 becomes 1 as a boolean but 0
    // as an integer.
    int32_t i = type == tvkBOOLEAN ? (v != 0.0 ? 1 : 0) : to_int32(v);
    std::memcpy(to, &i, sizeof i);
}

// Number of numeric components and whether they are doubles / ints.
struct Shape {
    int count;
    bool doubles;
    bool ints;
};

// Leaves s unset when it returns false, so callers must check the result first.
bool shape_of(int type, Shape* s)
{
    switch (type) {
    case tvkINT:
    case tvkBOOLEAN:
        *s = {1, false, true};
        return true;
    case tvkFLOAT:
        *s = {1, false, false};
        return true;
    case tvkCOLOR:
        *s = {3, false, false};
        return true;
    case tvkVECTOR:
        *s = {3, true, false};
        return true;
    case tvkWINDOW:
        *s = {4, false, false};
        return true;
    case tvkREGION:
        *s = {4, false, true};
        return true;
    case tvkMATRIX:
        *s = {16, true, false};
        return true;
    default:
        return false;
    }
}

} // namespace

bool tvk_parameter_is_plain(int type)
{
    Shape s;
    return shape_of(type, &s);
}

bool tvk_parameter_convert(int to_type, void* to, int from_type, const void* from)
{
    if (!to || !from)
        return false;
    // Must come before the plain copy below: a boolean stored as 7 is thereby normalised to 1 even
    // when both types are boolean.
    if (is_scalar(to_type) && is_scalar(from_type)) {
        write_scalar(to_type, to, read_scalar(from_type, from));
        return true;
    }
    Shape s;
    if (to_type == from_type && shape_of(to_type, &s)) {
        std::memmove(to, from, static_cast<size_t>(tvk_parameter_type_size(to_type)));
        return true;
    }
    // The source is read completely into locals before the first write, so to and from may share
    // memory.
    if (to_type == tvkCOLOR && from_type == tvkVECTOR) {
        double d[3];
        std::memcpy(d, from, sizeof d);
        float f[3] = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
        std::memcpy(to, f, sizeof f);
        return true;
    }
    if (to_type == tvkVECTOR && from_type == tvkCOLOR) {
        float f[3];
        std::memcpy(f, from, sizeof f);
        double d[3] = {f[0], f[1], f[2]};
        std::memcpy(to, d, sizeof d);
        return true;
    }
    if ((to_type == tvkREGION && from_type == tvkWINDOW) ||
        (to_type == tvkWINDOW && from_type == tvkREGION)) {
        // Four corners either way; a window's fractions are truncated toward zero.
        for (int i = 0; i < 4; ++i)
            write_scalar(to_type == tvkREGION ? tvkINT : tvkFLOAT, static_cast<unsigned char*>(to) + 4 * i,
                         read_scalar(from_type == tvkREGION ? tvkINT : tvkFLOAT,
                                     static_cast<const unsigned char*>(from) + 4 * i));
        return true;
    }
    return false;
}

bool tvk_parameter_parse_text(int type, const char* text, void* out)
{
    Shape s;
    if (!text || !out || !shape_of(type, &s))
        return false;
    // Sized for the matrix, the largest count shape_of gives; a bigger type needs a bigger array.
    double values[16];
    const char* p = text;
    // All numbers are parsed before out is touched. For a colour, "1 2" fails here at the third
    // number, and "1 2 3 4" fails at the end-of-text check below.
    for (int i = 0; i < s.count; ++i)
        if (!tvk_parse_double(p, &p, &values[i]))
            return false;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '\0')
        return false;

    auto* bytes = static_cast<unsigned char*>(out);
    for (int i = 0; i < s.count; ++i) {
        if (s.doubles) {
            std::memcpy(bytes + i * 8, &values[i], 8);
        } else if (s.ints) {
            int32_t v = type == tvkBOOLEAN ? (values[i] != 0.0 ? 1 : 0) : to_int32(values[i]);
            std::memcpy(bytes + i * 4, &v, 4);
        } else {
            float f = static_cast<float>(values[i]);
            std::memcpy(bytes + i * 4, &f, 4);
        }
    }
    return true;
}

bool tvk_parse_double(const char* text, const char** end, double* out)
{
    if (!text || !out)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '+')
        ++p; // from_chars takes no plus sign
    const char* last = p + std::strlen(p);
    double value = 0;
    auto [stop, error] = std::from_chars(p, last, value);
    // Text such as "1e999" is refused through the error code; out and end are set only after this
    // check.
    if (error != std::errc() || stop == p)
        return false;
    *out = value;
    if (end)
        *end = stop;
    return true;
}
