/*
 * Turns the calls a scene reader makes on a builder into lines of text, and offers two helpers
 * that run a scene text through the reader. The overrides format their arguments with the small
 * functions at the top and append the line through log(). Shaders are represented by running
 * numbers cast to pointers, which begin_shader() and end_shader() manage as a stack and
 * last_shader() hands back. record() returns the lines for a text, while write_through() sends the
 * same text into the engine's file writer and returns what it wrote.
 */
#include "recording_builder.h"

#include <cstdio>
#include <cstring>

#include "language/tvk_scene_reader.h"
#include "language/tvk_scene_writer.h"

namespace
{

// A null pointer prints as null without quotes, so it differs from an empty string and from the
// string "null". Quotes inside the text are not escaped.
std::string str(const char* s)
{
    return s ? "\"" + std::string(s) + "\"" : "null";
}

std::string num(double v)
{
    char buf[48];
    // 17 significant digits tell any two different doubles apart, so 0.1 prints as
    // 0.10000000000000001. The longest result has 24 characters, well within the buffer.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string matrix(const double m[16])
{
    std::string out;
    // Each number brings its own leading space, so callers append the result directly to the
    // call's name.
    for (int i = 0; i < 16; ++i)
        out += " " + num(m[i]);
    return out;
}

// Formats one value from its raw bytes, with a leading space. The bytes are copied out with
// memcpy, so p needs no particular alignment.
std::string element(int type, const unsigned char* p)
{
    std::string out;
    auto floats = [&](int n) {
        for (int i = 0; i < n; ++i) {
            float f;
            std::memcpy(&f, p + 4 * i, 4);
            // The float is widened to double without loss, so 0.1f prints as 0.10000000149011612.
            out += " " + num(f);
        }
    };
    auto doubles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            double d;
            std::memcpy(&d, p + 8 * i, 8);
            out += " " + num(d);
        }
    };
    auto ints = [&](int n) {
        for (int i = 0; i < n; ++i) {
            int32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            out += " " + std::to_string(v);
        }
    };
    switch (type) {
    case tvkCOLOR:
        floats(3);
        break;
    case tvkFLOAT:
        floats(1);
        break;
    case tvkWINDOW:
        floats(4);
        break;
    case tvkVECTOR:
        doubles(3);
        break;
    case tvkMATRIX:
        doubles(16);
        break;
    case tvkINT:
    case tvkBOOLEAN:
        ints(1);
        break;
    case tvkREGION:
        ints(4);
        break;
    case tvkSTRING: {
        const char* s;
        // p points at a stored char pointer, not at the characters, so the pointer is read first.
        std::memcpy(&s, p, sizeof s);
        out += " " + str(s);
        break;
    }
    case tvkSHADER: {
        tvkShader* s;
        std::memcpy(&s, p, sizeof s);
        // Prints the pointer as a number without following it. Handles made by handle() thus give
        // the same text in every run; a null shader prints as shader#0.
        out += " shader#" + std::to_string(reinterpret_cast<uintptr_t>(s));
        break;
    }
    // Types without a case of their own are dumped byte by byte, so a difference in their data
    // still shows up in a comparison.
    default: {
        char buf[4];
        int size = tvk_parameter_type_size(type);
        out += " hex:";
        for (int i = 0; i < size; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", p[i]);
            out += buf;
        }
    }
    }
    return out;
}

// Gives the distance between array elements. It must agree with what element() reads: strings and
// shaders are stored as pointers, so their step is the size of a pointer.
int element_size(int type)
{
    if (type == tvkSTRING)
        return sizeof(char*);
    if (type == tvkSHADER)
        return sizeof(tvkShader*);
    return tvk_parameter_type_size(type);
}

} // namespace

std::string Recording_builder::value_text(int type, const void* value)
{
    // Without the array bit, value points straight at the single value; with it, at a tvkArray.
    if (!(type & tvkARRAY))
        return element(type, static_cast<const unsigned char*>(value));
    const auto* array = static_cast<const tvkArray*>(value);
    // Clearing the array bit leaves the element type. An array of the ints 1, 2 and 3 becomes "
    // [3] 1 2 3", an empty one " [0]".
    int e = type & ~tvkARRAY;
    std::string out = " [" + std::to_string(array->count) + "]";
    for (int i = 0; i < array->count; ++i)
        out += element(e, static_cast<const unsigned char*>(array->data) +
                              static_cast<size_t>(i) * element_size(e));
    return out;
}

std::string Recording_builder::joined() const
{
    std::string out;
    // Every line ends in a newline, the last one too; no calls give an empty string.
    for (const auto& c : calls)
        out += c + "\n";
    return out;
}

// The bool is not recorded, so two inputs that differ only in it give equal logs.
void Recording_builder::transform(const double m[16], bool)
{
    log("transform" + matrix(m));
}
void Recording_builder::begin_group(const char* n, bool f)
{
    // The flag is written as a word: new for true, ref for false. Objects, lights and materials do
    // the same.
    log("begin_group " + str(n) + (f ? " new" : " ref"));
}
void Recording_builder::end_group()
{
    log("end_group");
}
void Recording_builder::begin_raytrace_options()
{
    log("begin_raytrace_options");
}
void Recording_builder::end_raytrace_options()
{
    log("end_raytrace_options");
}
void Recording_builder::begin_camera(const char* n)
{
    log("begin_camera " + str(n));
}
void Recording_builder::end_camera()
{
    log("end_camera");
}
void Recording_builder::begin_image_options()
{
    log("begin_image_options");
}
void Recording_builder::end_image_options()
{
    log("end_image_options");
}
void Recording_builder::begin_object(const char* n, bool f)
{
    log("begin_object " + str(n) + (f ? " new" : " ref"));
}
void Recording_builder::end_object()
{
    log("end_object");
}
void Recording_builder::begin_light(const char* n, bool f)
{
    log("begin_light " + str(n) + (f ? " new" : " ref"));
}
void Recording_builder::end_light()
{
    log("end_light");
}
void Recording_builder::begin_geometry(const char* k)
{
    log("begin_geometry " + str(k));
}
void Recording_builder::end_geometry()
{
    log("end_geometry");
}
tvkAnimation* Recording_builder::begin_animation(const char* i, const char* n)
{
    log("begin_animation " + str(i) + " " + str(n));
    // There is no animation object to hand out, so callers get null and only the call itself is
    // recorded.
    return nullptr;
}
void Recording_builder::end_animation()
{
    log("end_animation");
}
void Recording_builder::begin_material(const char* n, bool f)
{
    log("begin_material " + str(n) + (f ? " new" : " ref"));
}
void Recording_builder::named_material(const char* n, bool f)
{
    log("named_material " + str(n) + (f ? " new" : " ref"));
}
void Recording_builder::end_material()
{
    log("end_material");
}
void Recording_builder::set_material_shader(int slot, tvkShader* s)
{
    log("set_material_shader " + std::to_string(slot) + " shader#" +
        std::to_string(reinterpret_cast<uintptr_t>(s)));
}
bool Recording_builder::begin_shader(const char* instance, const char* type)
{
    for (const auto& t : refused_types)
        if (t == type) {
            // A refusal leaves its own line, uses up no shader number and opens nothing, so it
            // must not be followed by a matching end_shader().
            log("begin_shader refused " + str(type));
            return false;
        }
    log("begin_shader " + str(instance) + " " + str(type));
    // Counting up before use makes the first handle 1, so no open shader has the null handle.
    m_open_shaders.push_back(++m_next_shader);
    return true;
}
void Recording_builder::end_shader(bool commit)
{
    log(std::string("end_shader ") + (commit ? "commit" : "discard"));
    // An end without an open shader is logged but leaves the last shader as it was.
    if (m_open_shaders.empty())
        return;
    // Closes the innermost shader. With 1 open and 2 nested in it, the first commit makes 2 the
    // last shader and the second makes it 1. A discard sets it to null, and its number is not used
    // again.
    m_last = commit ? handle(m_open_shaders.back()) : nullptr;
    m_open_shaders.pop_back();
}
tvkShader* Recording_builder::last_shader()
{
    // Not logged, as it only asks for a value; the answer holds until the next end_shader().
    return m_last;
}
void Recording_builder::begin_nested_shader()
{
    log("begin_nested_shader");
}
void Recording_builder::end_nested_shader()
{
    log("end_nested_shader");
}
void Recording_builder::begin_module(const char* n)
{
    log("begin_module " + str(n));
}
void Recording_builder::end_module()
{
    log("end_module");
}
void Recording_builder::set_attribute(const char* k, const char* v)
{
    log("set_attribute " + str(k) + " " + str(v));
}
void Recording_builder::progress(const char* t, float f)
{
    log("progress " + str(t) + " " + num(f));
}
void Recording_builder::set_id(int32_t id)
{
    log("set_id " + std::to_string(id));
}
void Recording_builder::set_flags(int32_t f)
{
    log("set_flags " + std::to_string(f));
}
void Recording_builder::set_parameter(const char* n, int type, const void* value)
{
    // No space is added before the value, because value_text() starts with one.
    log("set_parameter " + str(n) + " " + std::to_string(type) + value_text(type, value));
}
void Recording_builder::named_shader(const char* n, tvkShader* s)
{
    log("named_shader " + str(n) + " shader#" + std::to_string(reinterpret_cast<uintptr_t>(s)));
}
void Recording_builder::add_list_value(int type, const void* value)
{
    log("add_list_value " + std::to_string(type) + value_text(type, value));
}
void Recording_builder::begin_list(const char* n)
{
    log("begin_list " + str(n));
}
void Recording_builder::end_list()
{
    log("end_list");
}
void Recording_builder::begin_instance(const char* n)
{
    log("begin_instance " + str(n));
}
void Recording_builder::use_object(int32_t id)
{
    log("use_object " + std::to_string(id));
}
void Recording_builder::end_instance()
{
    log("end_instance");
}
void Recording_builder::instance_transform(const double m[16])
{
    log("instance_transform" + matrix(m));
}
void Recording_builder::begin_item(const char* n)
{
    log("begin_item " + str(n));
}
void Recording_builder::end_item()
{
    log("end_item");
}
void Recording_builder::group_transform(const double m[16])
{
    log("group_transform" + matrix(m));
}
void Recording_builder::group_local_transform(const double m[16])
{
    log("group_local_transform" + matrix(m));
}
void Recording_builder::group_texture_transform(const double m[16])
{
    log("group_texture_transform" + matrix(m));
}
void Recording_builder::begin_output(const char* n, const char* t, const char* d)
{
    log("begin_output " + str(n) + " " + str(t) + " " + str(d));
}
void Recording_builder::end_output()
{
    log("end_output");
}
void Recording_builder::begin_pixel_buffer()
{
    log("begin_pixel_buffer");
}
void Recording_builder::end_pixel_buffer()
{
    log("end_pixel_buffer");
}
void Recording_builder::icon(const unsigned char* data, int size)
{
    std::string hex;
    char buf[4];
    for (int i = 0; i < size; ++i) {
        // Two digits per byte: the bytes 0 and 255 are logged as "icon 2 00ff".
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        hex += buf;
    }
    log("icon " + std::to_string(size) + " " + hex);
}
void Recording_builder::accel_request(const char* n)
{
    log("accel_request " + str(n));
}

std::vector<std::string> record(const std::string& text, bool* ok)
{
    Recording_builder b;
    // When the read fails, the calls made up to then are still returned, so pass ok to tell a full
    // log from a partial one.
    bool result = tvk_scene_read_memory(&b, text.data(), text.size(), "test");
    if (ok)
        *ok = result;
    return b.calls;
}

std::string write_through(const std::string& text)
{
    char* buffer = nullptr;
    size_t size = 0;
    // The stream allocates and grows buffer itself. buffer and size are only dependable after a
    // flush or close, which is why the string is made after fclose.
    FILE* f = open_memstream(&buffer, &size);
    tvkScene_api* writer = tvk_scene_api_file(f);
    // Set before the read, so that it applies to everything the read writes.
    writer->set_option(26, -1);
    tvk_scene_read_memory(writer, text.data(), text.size(), "test");
    // The writer was given f, so it is released while f is still open.
    tvk_scene_api_file_free(writer);
    std::fclose(f);
    // Passing the size keeps any zero bytes in the text.
    std::string out(buffer, size);
    // The memory of a memory stream belongs to the caller, even after the stream is closed.
    std::free(buffer);
    return out;
}
