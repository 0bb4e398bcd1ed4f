/*
 * Builds the text lines for parameters and matrices that the recorder stores. set_parameter writes
 * name and type number, then picks the value's form: null first, then a single string or shader,
 * then arrays, then plain values through element(). Each call collects its text in one string and
 * logs it once, so one call stays one line however long the array is.
 */
#include "tvk_scene_recorder.h"

#include <cstdio>
#include <cstring>

#include "base/tvk_types.h"

namespace
{

// Nine significant digits tell any two different floats apart, but doubles that differ only
// further on print alike: 1 and 1.0000000001 both give "1".
std::string number(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

std::string element(int type, const unsigned char* p)
{
    std::string out;
    auto floats = [&](int n) {
        for (int i = 0; i < n; ++i) {
            float f;
            // Copying the bytes avoids any need for p to be aligned for the type read.
            std::memcpy(&f, p + 4 * i, 4);
            out += " " + number(f);
        }
    };
    auto ints = [&](int n) {
        for (int i = 0; i < n; ++i) {
            int32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            out += " " + std::to_string(v);
        }
    };
    auto doubles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            double d;
            std::memcpy(&d, p + 8 * i, 8);
            out += " " + number(d);
        }
    };
    switch (type) {
    case tvkCOLOR:
        floats(3);
        break;
    case tvkFLOAT:
        floats(1);
        break;
    case tvkVECTOR:
        doubles(3);
        break;
    case tvkINT:
    case tvkBOOLEAN:
        ints(1);
        break;
    case tvkMATRIX:
        doubles(16);
        break;
    case tvkWINDOW:
        floats(4);
        break;
    case tvkREGION:
        ints(4);
        break;
    // A type without a case prints "?", so differing values of it would compare equal.
    default:
        out += " ?";
        break;
    }
    return out;
}

} // namespace

void Recorder::set_parameter(const char* name, int type, const void* value)
{
    std::string line = "param " + s(name) + " " + std::to_string(type) + ":";
    if (!value)
        line += " null";
    else if (type == tvkSTRING)
        line += " " + s(*static_cast<const char* const*>(value));
    else if (type == tvkSHADER)
        line += " " + handle(*static_cast<tvkShader* const*>(value));
    else if (type & tvkARRAY) {
        // The element type is what remains once the array bit is removed. Elements are stepped
        // through by tvk_parameter_type_size, which has to match the bytes element() reads.
        const auto* a = static_cast<const tvkArray*>(value);
        const int e = type & ~tvkARRAY;
        line += " [" + std::to_string(a->count) + "]";
        for (int32_t i = 0; i < a->count; ++i) {
            if (e == tvkSTRING)
                line += " " + s(static_cast<char* const*>(a->data)[i]);
            else if (e == tvkSHADER)
                line += " " + handle(static_cast<tvkShader* const*>(a->data)[i]);
            else
                line += element(e, static_cast<const unsigned char*>(a->data) +
                                       static_cast<size_t>(i) * tvk_parameter_type_size(e));
        }
    } else {
        line += element(type, static_cast<const unsigned char*>(value));
    }
    log(line);
}

void Recorder::matrix(const char* what, const double m[16])
{
    std::string line = what;
    for (int i = 0; i < 16; ++i)
        line += " " + number(m[i]);
    log(line);
}

std::string Recorder::text() const
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}
