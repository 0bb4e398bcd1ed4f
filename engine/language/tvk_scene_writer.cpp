/*
 * Turns scene-building calls into indented text. Block calls use open() and close_block(), which
 * keep the shared depth, and statements pass through line(), which sends them to the stream or,
 * while a shader is open, into the body of the innermost one. end_shader() files the finished text
 * under a handle, and place_shader() later replays it through line(), so a shader placed inside
 * another lands in the outer one's body. A shader therefore has to be ended with commit set before
 * its handle can be placed. Raw text and icons skip line() and go directly to put(), which stops
 * writing after the first failure.
 */
#include "language/tvk_scene_writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "language/tvk_icon_line.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene_api.h"
#include "base/tvk_shader_definition.h"
#include "defs/tvk_shader_defs.h"

namespace
{

// Compared with the code passed to set_option(); a value of -1 turns full precision on, any other
// value turns it off.
constexpr int writer_option_precision = 26;

// A shader built through the writer, kept as text until something places it.
struct Shader_text {
    // Also the key declared_type() uses to look up the definition of the shader being built.
    std::string type;
    std::string instance;
    // Keeps a null instance name apart from an empty one: null leaves the name out, while an empty
    // name is written as a pair of quotes.
    bool has_instance = false;
    // Value of m_depth when the shader began. Body indentation is counted from here, and
    // end_shader() goes back to it.
    int base_depth = 0;
    std::vector<std::string> body; // lines relative to the shader body
};

// Returns the text in double quotes with special characters escaped, so the result stays on one
// line; null gives an empty pair of quotes. Bytes from 0x80 up pass through unchanged, which keeps
// UTF-8 intact.
std::string quote(const char* text)
{
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p) {
        // Unsigned, because where char is signed a byte such as 0xc3 would be negative and pass
        // the c < 0x20 test below.
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '"':
            out += "\\x22";
            break;
        case '#':
            out += "\\x23";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                // Two digits with a leading zero, so byte 0x07 becomes \x07 and the escape has a
                // fixed length.
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

// Keyword for a type code, or null when it has none. write_value() uses the result unchecked, so
// each type element_text() accepts needs a name here.
const char* type_name(int type)
{
    switch (type) {
    case tvkCOLOR:
        return "color";
    case tvkRAW2:
        return "raw2";
    case tvkFLOAT:
        return "float";
    case tvkVECTOR:
        return "vector";
    case tvkINT:
        return "int";
    case tvkBOOLEAN:
        return "bool";
    case tvkMATRIX:
        return "matrix";
    case tvkSTRING:
        return "string";
    case tvkSHADER:
        return "shader";
    case tvkWINDOW:
        return "window";
    case tvkREGION:
        return "region";
    default:
        return nullptr;
    }
}

class tvkScene_file_writer final : public tvkScene_api
{
  public:
    explicit tvkScene_file_writer(FILE* stream) : m_file(stream) {}

    bool ok() const { return m_ok; }

    // ---- blocks ----
    void begin_group(const char* name, bool flag) override { open("group " + quote(name) + ref(flag)); }
    void end_group() override { close_block(); }
    void begin_raytrace_options() override { open("options"); }
    void end_raytrace_options() override { close_block(); }
    void begin_camera(const char* name) override
    {
        open(name ? "camera " + quote(name) : std::string("camera"));
    }
    void end_camera() override { close_block(); }
    void begin_image_options() override { open("image"); }
    void end_image_options() override { close_block(); }
    void begin_object(const char* name, bool flag) override { open("object " + quote(name) + ref(flag)); }
    void end_object() override { close_block(); }
    void begin_light(const char* name, bool flag) override { open("light " + quote(name) + ref(flag)); }
    void end_light() override { close_block(); }
    void begin_geometry(const char* kind) override { open("geometry " + quote(kind)); }
    void end_geometry() override { close_block(); }
    tvkAnimation* begin_animation(const char* installer, const char* name) override
    {
        open("animation " + quote(installer) + " " + quote(name));
        // Only text is produced, so there is no animation object to hand back.
        return nullptr;
    }
    void end_animation() override { close_block(); }
    void begin_material(const char* name, bool flag) override
    {
        open("#define material " + quote(name) + ref(flag));
    }
    void named_material(const char* name, bool) override { line("material " + quote(name)); }
    void end_material() override { close_block(); }
    void begin_module(const char* name) override { open("module " + quote(name)); }
    void end_module() override { close_block(); }
    void begin_instance(const char* name) override { open("instance " + quote(name)); }
    void end_instance() override { close_block(); }
    void begin_item(const char* name) override { open("item " + quote(name)); }
    void end_item() override { close_block(); }
    void begin_output(const char* name, const char* type, const char* data) override
    {
        open("output " + quote(name) + " " + quote(type) + " " + quote(data));
    }
    void end_output() override { close_block(); }
    void begin_pixel_buffer() override { open("pixel_buffer"); }
    void end_pixel_buffer() override { close_block(); }
    void begin_list(const char* name) override { open("list " + quote(name)); }
    void end_list() override { close_block(); }

    // ---- commands ----
    void transform(const double m[16], bool) override { line("transform" + matrix_text(m)); }
    void instance_transform(const double m[16]) override { line("instance_transform" + matrix_text(m)); }
    void group_transform(const double m[16]) override { line("group_transform" + matrix_text(m)); }
    void group_local_transform(const double m[16]) override
    {
        line("group_local_transform" + matrix_text(m));
    }
    void group_texture_transform(const double m[16]) override
    {
        line("group_texture_transform" + matrix_text(m));
    }
    void set_id(int32_t id) override { line("id " + std::to_string(id)); }
    void use_object(int32_t id) override { line("use " + std::to_string(id)); }
    void set_flags(int32_t flags) override
    {
        char buf[24];
        // The cast prints negative flags as their 32-bit pattern: -1 becomes 0xffffffff.
        std::snprintf(buf, sizeof buf, "flags 0x%x", static_cast<unsigned>(flags));
        line(buf);
    }
    void set_attribute(const char* key, const char* value) override
    {
        line("attribute " + quote(key) + " " + quote(value));
    }
    void progress(const char* text, float fraction) override
    {
        line("progress " + quote(text) + " " + f32(fraction));
    }
    // The text gets no indentation and no newline, so it has to bring its own line ends.
    void raw_text(const char* text) override { put(text ? text : ""); }
    void icon(const unsigned char* data, int size) override
    {
        // Has to come before the cast to size_t, which would turn a negative size into a huge one.
        if (size <= 0)
            return;
        std::string text = tvk_icon_line_encode(data, static_cast<size_t>(size));
        if (text.empty()) {
            tvk_warning("Icon of %d bytes is too large to be written\n", size);
            return;
        }
        put(text + "\n"); // always at column 0: line readers look for "icon" at the line start
    }
    void set_option(int code, int value) override
    {
        if (code == writer_option_precision)
            m_full_precision = value == -1;
        // Code 0 with -1 also returns numbers to the short form.
        if (code == 0 && value == -1)
            m_full_precision = false;
    }
    void close() override
    {
        // fputs may only fill the stream's buffer, so a write error can first show at this flush.
        // Ask ok() after close() for the final answer. The stream itself stays open.
        if (std::fflush(m_file) != 0)
            m_ok = false;
    }

    // ---- shaders ----
    bool begin_shader(const char* instance_name, const char* type) override
    {
        // From here until end_shader(), line() collects into this object instead of writing.
        // Shaders can nest, and the last one begun receives the lines.
        auto s = std::make_unique<Shader_text>();
        s->type = type ? type : "";
        s->has_instance = instance_name != nullptr;
        s->instance = instance_name ? instance_name : "";
        s->base_depth = m_depth;
        m_open.push_back(std::move(s));
        // Counts the shader's own braces as one level; line() subtracts it again, so top-level
        // body lines are stored without indentation.
        ++m_depth;
        return true;
    }

    // Closes the innermost open shader. With commit its text is kept and becomes last_shader();
    // without it the text is dropped and last_shader() returns null.
    void end_shader(bool commit) override
    {
        if (m_open.empty())
            return;
        std::unique_ptr<Shader_text> s = std::move(m_open.back());
        m_open.pop_back();
        // Restored rather than decremented, so a block left open inside the shader cannot shift
        // the indentation of what follows.
        m_depth = s->base_depth;
        if (!commit) {
            m_last = nullptr;
            return;
        }
        // The handle is just the address of the text object, used as a map key and never
        // dereferenced as a tvkShader. It has to be taken before the move below empties s.
        m_last = reinterpret_cast<tvkShader*>(s.get());
        m_done[m_last] = std::move(s);
    }

    tvkShader* last_shader() override { return m_last; }

    void set_material_shader(int slot, tvkShader* shader) override
    {
        // Slot 0 is written as plain "shader", slot 2 as "shader slot 2".
        std::string head = slot != 0 ? "shader slot " + std::to_string(slot) : std::string("shader");
        place_shader(head, shader);
    }

    // Writes the shader as a definition and remembers its name. A handle that find() does not know
    // is ignored.
    void named_shader(const char* name, tvkShader* shader) override
    {
        const Shader_text* s = find(shader);
        if (!s)
            return;
        std::vector<std::string> lines;
        lines.push_back("#define shader " + quote(name) + " " + quote(s->type.c_str()) + " {");
        for (const auto& l : s->body)
            lines.push_back("  " + l);
        lines.push_back("}");
        for (const auto& l : lines)
            line(l);
        // From now on place_shader() writes a "use" reference for this handle instead of repeating
        // the body.
        m_names[shader] = name ? name : "";
    }

    void set_parameter(const char* name, int type, const void* value) override
    {
        if (!value)
            return;
        std::string head = quote(name);
        if (type == tvkSHADER) {
            // For shaders, value points to the handle and is not the handle itself.
            tvkShader* shader = *static_cast<tvkShader* const*>(value);
            // A shader given to a parameter declared with another type gets the "sub" prefix. With
            // a parameter "tint" declared as a colour, the line starts with: sub "tint" shader. A
            // parameter with no known declaration gets no prefix.
            bool sub = declared_type(name) != 0 && declared_type(name) != tvkSHADER;
            place_shader((sub ? "sub " + head : head) + " shader", shader);
            return;
        }
        write_value(head + " ", type, value);
    }

    void add_list_value(int type, const void* value) override
    {
        if (!value)
            return;
        if (type == tvkSHADER) {
            place_shader("shader", *static_cast<tvkShader* const*>(value));
            return;
        }
        // List entries have no name, so the head is empty and the line starts with the type
        // keyword.
        write_value("", type, value);
    }

  private:
    // The marker is written when the flag is false; a true flag adds nothing.
    static std::string ref(bool flag) { return flag ? "" : " ref"; }

    // ---- output ----
    void put(const std::string& text)
    {
        // Failure is sticky: after one failed write nothing more is sent, and ok() stays false.
        if (!m_ok)
            return;
        if (std::fputs(text.c_str(), m_file) < 0)
            m_ok = false;
    }

    void line(const std::string& text)
    {
        if (!m_open.empty()) {
            Shader_text& s = *m_open.back();
            // A shader begun at depth 2 has base_depth 2 and a body depth of 3, giving 0 here.
            // Inside a list in that body the depth is 4, giving 1, so two spaces.
            int relative = m_depth - s.base_depth - 1;
            s.body.push_back(std::string(static_cast<size_t>(relative > 0 ? relative : 0) * 2, ' ') + text);
            return;
        }
        put(std::string(static_cast<size_t>(m_depth) * 2, ' ') + text + "\n");
    }

    // Writes the head at the current depth, then goes one level deeper. Each call needs a matching
    // close_block().
    void open(const std::string& head)
    {
        line(head + " {");
        ++m_depth;
    }

    void close_block()
    {
        // Lowered before the brace is written, so that it lines up with its opening line.
        if (m_depth > 0)
            --m_depth;
        line("}");
    }

    // ---- numbers ----
    std::string f32(float v) const
    {
        // to_chars ignores the process locale, so files never get decimal commas.
        char buf[48];
        // Nine significant digits are enough to restore any finite float exactly. 0.1f is written
        // as 0.100000001 with nine digits and as 0.1 with six.
        const auto result =
            std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, m_full_precision ? 9 : 6);
        return std::string(buf, result.ptr);
    }

    std::string f64(double v) const
    {
        char buf[48];
        // A double needs 17 significant digits for an exact round trip, so 0.1 becomes
        // 0.10000000000000001 in full precision.
        const auto result =
            std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, m_full_precision ? 17 : 6);
        return std::string(buf, result.ptr);
    }

    std::string matrix_text(const double m[16]) const
    {
        std::string out;
        // Each number brings its own leading space, so callers append the result directly to the
        // keyword. A double space before elements 4, 8 and 12 sets off the groups of four.
        for (int i = 0; i < 16; ++i)
            out += (i % 4 == 0 && i > 0 ? "  " : " ") + f64(m[i]);
        return out;
    }

    // Components of one element of a numeric type as text, or false when not numeric.
    bool element_text(int type, const unsigned char* p, std::string& out) const
    {
        int n;
        switch (type) {
        case tvkCOLOR:
            n = 3;
            break;
        case tvkFLOAT:
            n = 1;
            break;
        case tvkWINDOW:
            n = 4;
            break;
        case tvkVECTOR:
            n = 3;
            break;
        case tvkMATRIX:
            n = 16;
            break;
        case tvkINT:
        case tvkBOOLEAN:
            n = 1;
            break;
        case tvkREGION:
            n = 4;
            break;
        default:
            return false;
        }
        for (int i = 0; i < n; ++i) {
            // Separates by what is already in out, so callers pass an empty string to get text
            // without a leading space.
            if (!out.empty())
                out.push_back(' ');
            // The storage differs by type: vectors and matrices hold doubles, integers, booleans
            // and regions hold int32_t, and the rest hold floats. A wrong branch would read with
            // the wrong stride. The values are copied with memcpy, so p needs no particular
            // alignment.
            if (type == tvkVECTOR || type == tvkMATRIX) {
                double d;
                std::memcpy(&d, p + i * sizeof(double), sizeof d);
                out += f64(d);
            } else if (type == tvkINT || type == tvkBOOLEAN || type == tvkREGION) {
                int32_t v;
                std::memcpy(&v, p + i * sizeof(int32_t), sizeof v);
                out += std::to_string(v);
            } else {
                float f;
                std::memcpy(&f, p + i * sizeof(float), sizeof f);
                out += f32(f);
            }
        }
        return true;
    }

    // Writes one value after head, which is either empty or ends with a space. Arrays, strings and
    // numeric types have their own forms; what remains is written as hex bytes.
    void write_value(const std::string& head, int type, const void* value)
    {
        if (type & tvkARRAY) {
            write_array(head, type & ~tvkARRAY, *static_cast<const tvkArray*>(value));
            return;
        }
        if (type == tvkSTRING) {
            // value points to the char pointer, not to the characters.
            const char* s = *static_cast<const char* const*>(value);
            if (s)
                line(head + "string " + quote(s)); // an unset string is not written
            return;
        }
        std::string numbers;
        if (element_text(type, static_cast<const unsigned char*>(value), numbers)) {
            line(head + type_name(type) + " " + numbers);
            return;
        }
        // The number of bytes read from value comes from the type code alone, so the caller's data
        // must be at least that long.
        line(head + raw_type(type) + " hex " + hex_text(value, tvk_parameter_type_size(type)));
    }

    static std::string raw_type(int type)
    {
        // Codes other than raw2 are written as a number, so type 40 would give "type 40".
        return type == tvkRAW2 ? std::string("raw2") : "type " + std::to_string(type);
    }

    static std::string hex_text(const void* value, int size)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out = "\"";
        auto* p = static_cast<const unsigned char*>(value);
        for (int i = 0; i < size; ++i) {
            // High half first: byte 0x3f becomes "3f".
            out.push_back(digits[p[i] >> 4]);
            out.push_back(digits[p[i] & 15]);
        }
        return out + "\"";
    }

    // Writes the elements between braces after a keyword such as int[]. Numeric elements are read
    // as a packed sequence, with the stride given by tvk_parameter_type_size().
    void write_array(const std::string& head, int element, const tvkArray& array)
    {
        // An array without data counts as empty, whatever its count says.
        int count = array.data ? array.count : 0;
        if (element == tvkSHADER) {
            open(head + "shader[]");
            for (int i = 0; i < count; ++i)
                place_shader("shader", static_cast<tvkShader* const*>(array.data)[i]);
            close_block();
            return;
        }
        // Colour arrays use the keyword "point", unlike a single colour, which is written as
        // "color".
        const char* name = element == tvkCOLOR ? "point" : type_name(element);
        int size = tvk_parameter_type_size(element);
        if (!name || element == tvkRAW2 || size <= 0) {
            tvk_warning("Array parameter %s of element type %d cannot be written\n", head.c_str(), element);
            return;
        }
        // Short arrays stay on one line; long ones get a few elements per line.
        constexpr int per_line = 8;
        std::vector<std::string> items;
        for (int i = 0; i < count; ++i) {
            std::string text;
            if (element == tvkSTRING) {
                const char* s = static_cast<const char* const*>(array.data)[i];
                // An unset string becomes an empty one here, because leaving it out would shift
                // the index of the strings after it.
                text = quote(s ? s : "");
            } else {
                element_text(element,
                             static_cast<const unsigned char*>(array.data) + static_cast<size_t>(i) * size,
                             text);
            }
            items.push_back(std::move(text));
        }
        std::string opener = head + name + "[] {";
        if (count <= per_line) {
            std::string text = opener;
            for (const auto& item : items)
                text += " " + item;
            // An empty array ends up here too and is written as a pair of braces with nothing
            // between them.
            line(text + " }");
            return;
        }
        // open() adds the brace itself, so the prepared opener is not used here.
        open(head + name + "[]");
        // Twenty elements give lines of 8, 8 and 4.
        for (size_t i = 0; i < items.size(); i += per_line) {
            std::string text;
            for (size_t j = i; j < items.size() && j < i + per_line; ++j)
                text += (j > i ? "  " : "") + items[j];
            line(text);
        }
        close_block();
    }

    // ---- shaders ----
    const Shader_text* find(tvkShader* shader) const
    {
        // The handle is only compared as a key, so one made elsewhere gives null and is not
        // dereferenced.
        auto it = m_done.find(shader);
        return it == m_done.end() ? nullptr : it->second.get();
    }

    // Writes a finished shader after head, as a reference if it has been named and in full
    // otherwise. The stored text is kept, so the same handle can be placed again.
    void place_shader(const std::string& head, tvkShader* shader)
    {
        if (!shader)
            return; // an unset shader parameter is not written
        // Checked before the stored text, since a named shader is still in m_done and would
        // otherwise be written out in full.
        auto named = m_names.find(shader);
        if (named != m_names.end()) {
            line(head + " use " + quote(named->second.c_str()));
            return;
        }
        const Shader_text* s = find(shader);
        if (!s) {
            tvk_warning("Shader handle not made by this writer: %s left out\n", head.c_str());
            return;
        }
        std::string opener = head + " " + quote(s->type.c_str());
        if (s->has_instance)
            opener += " " + quote(s->instance.c_str());
        if (s->body.empty()) {
            line(opener + " { }");
            return;
        }
        line(opener + " {");
        // Stored lines already carry their indentation within the body, so one more level is
        // enough; line() adds that of the place of use.
        for (const auto& l : s->body)
            line("  " + l);
        line("}");
    }

    // Type the innermost open shader's definition gives this parameter, or 0 when no shader is
    // open, the name is null or the definition lacks it.
    int declared_type(const char* parameter) const
    {
        if (m_open.empty() || !parameter)
            return 0;
        const tvkShader_definition* def = tvk_shader_definition_find(m_open.back()->type.c_str());
        const int index = tvk_shader_definition_parameter_index(def, parameter);
        return index < 0 ? 0 : def->parameters[index].type;
    }

    FILE* m_file;
    bool m_ok = true;
    bool m_full_precision = false;
    // Number of blocks open around the next line, counting open shaders.
    int m_depth = 0;
    // Shaders being built, outermost first; line() and declared_type() look at the last.
    std::vector<std::unique_ptr<Shader_text>> m_open;
    // Owns the committed shaders until the writer is destroyed. As none is removed earlier, the
    // address behind a handle is not reused for another shader.
    std::map<tvkShader*, std::unique_ptr<Shader_text>> m_done;
    std::map<tvkShader*, std::string> m_names;
    tvkShader* m_last = nullptr;
};

} // namespace

// Returns null for a null stream. The caller owns the writer and releases it with
// tvk_scene_api_file_free().
tvkScene_api* tvk_scene_api_file(FILE* stream)
{
    if (!stream)
        return nullptr;
    return new tvkScene_file_writer(stream);
}

// The stored shader texts go with the writer, so handles from last_shader() are useless
// afterwards.
void tvk_scene_api_file_free(tvkScene_api* writer)
{
    delete writer;
}

bool tvk_scene_api_file_ok(tvkScene_api* writer)
{
    // Null or another kind of tvkScene_api gives false instead of a bad cast.
    auto* w = dynamic_cast<tvkScene_file_writer*>(writer);
    return w && w->ok();
}
