/*
 * Parses the scene language by recursive descent and turns it into calls on a tvkScene_api
 * builder. The reader holds one token of lookahead; statement parsers decide on it, consume what
 * they need and call the builder, with begin and end calls around nested blocks. Syntax errors are
 * thrown and caught by the statement list of the innermost open block, which drops the rest of
 * that block and lets its parent go on. The brace count kept by take is what makes this recovery
 * possible. Stream and file entry points load the whole input first and end in the memory entry
 * point.
 */
#include "language/tvk_scene_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "language/tvk_icon_line.h"
#include "language/tvk_scene_lexer.h"
#include "language/tvk_scene_value.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene_api.h"
#include "defs/tvk_installer.h"
#include "defs/tvk_parameter_value.h"
#include "base/tvk_shader_definition.h"
#include "defs/tvk_shader_defs.h"

namespace
{

constexpr int max_nesting = tvkMAX_NESTING;
// Granularity of the stop polling, and also the chunk size with which streams are read.
constexpr size_t stop_poll_bytes = 64 * 1024;

// Thrown by the statement parsers; caught by the enclosing statement list, which skips to
// the end of its block.
struct Syntax_error {
    int line;
    std::string message;
};

// Default lookup for shader parameters, installed when the options bring none. The result 0 means
// "not declared" and leaves the inferred type of a value alone.
int engine_declared_type(const char* shader_type, const char* parameter, void*)
{
    const tvkShader_definition* def = tvk_shader_definition_find(shader_type);
    const int index = tvk_shader_definition_parameter_index(def, parameter);
    return index < 0 ? 0 : def->parameters[index].type;
}

// Declared type of an animation parameter in its installer's table (0 when unknown).
int installer_declared_type(const char* installer_name, const char* parameter)
{
    const tvkInstaller* installer = tvk_installer_find(installer_name);
    if (!installer)
        return 0;
    int index = installer->parameter_index(parameter);
    return index < 0 ? 0 : installer->parameter_table()[index].type;
}

// What a block's untyped parameters are converted for: a shader type, an installer, or
// nothing.
struct Block_context {
    enum Kind { none, shader, installer } kind = none;
    std::string name;
};

struct Type_name {
    const char* name;
    int type;
};
constexpr Type_name type_names[] = {
    {"color", tvkCOLOR},   {"point", tvkCOLOR},   {"raw2", tvkRAW2},     {"float", tvkFLOAT},
    {"vector", tvkVECTOR}, {"int", tvkINT},       {"bool", tvkBOOLEAN},  {"matrix", tvkMATRIX},
    {"string", tvkSTRING}, {"shader", tvkSHADER}, {"window", tvkWINDOW}, {"region", tvkREGION},
};

// Returns 0 for a word that names no type, which parse_type_name passes on as "untyped". "point"
// and "color" give the same code.
int type_from_name(const std::string& name)
{
    for (const auto& t : type_names)
        if (name == t.name)
            return t.type;
    return 0;
}

class tvkScene_reader
{
  public:
    tvkScene_reader(tvkScene_api* builder, const char* text, size_t size, const char* name,
                    const tvkScene_read_options& options)
        : m_builder(builder), m_lexer(text, size), m_name(name ? name : "scene"), m_options(options)
    {
        // The options are a copy, so filling in the default does not touch the caller's struct,
        // and declared_type can later call the function without a null test.
        if (!m_options.declared_type)
            m_options.declared_type = engine_declared_type;
        // Loads the first token. It comes last because it uses the lexer and the stop options.
        advance();
    }

    // Returns false when the read was stopped or the input ended inside a block. Syntax errors
    // that were skipped do not change the result; they show in the error text and the warnings.
    bool run()
    {
        parse_statements(0);
        if (m_stopped)
            return false;
        return !m_truncated;
    }

  private:
    // ---- tokens ----
    const tvkToken& peek() const { return m_next; }

    tvkToken take()
    {
        // Braces are counted when they are consumed, not when they become the lookahead. While
        // m_next is a '}', m_braces is therefore still the level of the block it closes, which the
        // skip functions compare against.
        tvkToken t = std::move(m_next);
        if (t.kind == tvkToken_kind::lbrace)
            ++m_braces;
        if (t.kind == tvkToken_kind::rbrace && m_braces > 0)
            --m_braces;
        advance();
        return t;
    }

    void advance()
    {
        // After a stop the parser sees nothing but end tokens, so the open blocks unwind along the
        // normal path and the builder still gets its end calls.
        if (m_stopped) {
            m_next = tvkToken{};
            return;
        }
        // The error is just stored, because the token taken before the bad one is valid and its
        // statement may be complete. check_lexical raises it once the parser wants to use the bad
        // token.
        if (!m_lexer.next(m_next)) {
            m_lexical_error = m_lexer.error();
        }
        poll_stop();
    }

    void poll_stop()
    {
        if (!m_options.stop_requested)
            return;
        // Asks at most once per 64 KiB step: moving from position 65000 to 66000 changes the chunk
        // from 0 to 1 and triggers a call, 66000 to 70000 does not. Input shorter than one chunk
        // is read without asking.
        size_t chunk = m_lexer.position() / stop_poll_bytes;
        if (chunk == m_last_poll_chunk)
            return;
        m_last_poll_chunk = chunk;
        if (m_options.stop_requested(m_options.stop_data)) {
            m_stopped = true;
            m_next = tvkToken{};
        }
    }

    // Reports the line of the lookahead, so it must be called before the offending token is taken;
    // fail_at serves tokens that are already consumed.
    [[noreturn]] void fail(const std::string& message) const { throw Syntax_error{m_next.line, message}; }
    [[noreturn]] void fail_at(const tvkToken& t, const std::string& message) const
    {
        throw Syntax_error{t.line, message};
    }

    bool at(tvkToken_kind kind) const { return m_next.kind == kind; }
    bool at_word(const char* word) const
    {
        // A quoted string does not match, which is how a name equal to a keyword can be written:
        // "ref" in quotes is a name, the bare word is the marker.
        return m_next.kind == tvkToken_kind::ident && m_next.text == word;
    }

    static std::string describe(const tvkToken& t)
    {
        switch (t.kind) {
        case tvkToken_kind::end:
            return "end of input";
        case tvkToken_kind::lbrace:
            return "'{'";
        case tvkToken_kind::rbrace:
            return "'}'";
        case tvkToken_kind::lbracket:
            return "'['";
        case tvkToken_kind::rbracket:
            return "']'";
        case tvkToken_kind::number:
            return "number " + t.text;
        case tvkToken_kind::string:
            return "string";
        case tvkToken_kind::ident:
            return "\"" + t.text + "\"";
        case tvkToken_kind::define:
            return "#define";
        case tvkToken_kind::icon:
            return "icon line";
        case tvkToken_kind::bad:
            return "bad input";
        }
        return "token";
    }

    void check_lexical()
    {
        // Called ahead of the kind tests so that the lexer's message, such as an unterminated
        // string, wins over a vague "expected ..., found bad input".
        if (at(tvkToken_kind::bad))
            fail(m_lexical_error.empty() ? "unexpected character" : m_lexical_error);
    }

    void expect(tvkToken_kind kind, const char* what)
    {
        check_lexical();
        if (!at(kind))
            fail(std::string("expected ") + what + ", found " + describe(m_next));
        take();
    }

    std::string expect_name(const char* what)
    {
        check_lexical();
        if (!at(tvkToken_kind::string) && !at(tvkToken_kind::ident))
            fail(std::string("expected ") + what + ", found " + describe(m_next));
        return take().text;
    }

    std::string expect_string(const char* what)
    {
        check_lexical();
        if (!at(tvkToken_kind::string))
            fail(std::string("expected ") + what + ", found " + describe(m_next));
        return take().text;
    }

    bool at_number() const
    {
        if (at(tvkToken_kind::number))
            return true;
        if (!at(tvkToken_kind::ident))
            return false;
        const std::string& w = m_next.text;
        // The lexer delivers these words without a sign as identifiers. Accepting them here makes
        // a bare nan a number and not a string in untyped values.
        return w == "nan" || w == "inf" || w == "infinity" || w == "NAN" || w == "INF";
    }

    double expect_number(bool* integer = nullptr)
    {
        check_lexical();
        if (!at_number())
            fail("expected a number, found " + describe(m_next));
        tvkToken t = take();
        if (integer)
            *integer = t.integer;
        return convert_number(t);
    }

    double convert_number(const tvkToken& t) const
    {
        const char* s = t.text.c_str();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not reset it, so an old ERANGE would look like a
        // failure of this number.
        errno = 0;
        double v;
        if (t.integer) {
            const char* digits = (*s == '-' || *s == '+') ? s + 1 : s;
            // The base is chosen by hand because base 0 would read a leading zero as octal: "010"
            // has to give 10, not 8.
            int base = (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) ? 16 : 10;
            long long n = std::strtoll(s, &end, base);
            v = static_cast<double>(n);
        } else {
            // Independent of the process locale: the GUI may run with a decimal comma.
            const char* stop = nullptr;
            if (tvk_parse_double(s, &stop, &v))
                end = const_cast<char*>(stop);
            else
                end = const_cast<char*>(s);
        }
        // The whole spelling must be used up. This catches run-together tokens such as "12abc" and
        // a hex prefix without digits, where the conversion stops at the 'x'.
        if (end == s || *end != '\0')
            fail_at(t, "bad number \"" + t.text + "\"");
        if (errno == ERANGE && t.integer)
            fail_at(t, "number out of range \"" + t.text + "\"");
        return v;
    }

    int32_t expect_int()
    {
        // Saved beforehand because expect_number consumes the token and m_next may then be on a
        // later line.
        int line = m_next.line;
        double v = expect_number();
        // The value decides, not the spelling: 3.0 meets the same test as 3. The test stands
        // before the conversion to 32 bits.
        if (!tvkScene_value::fits_int32(v))
            throw Syntax_error{line, "expected an integer"};
        return tvkScene_value::to_int32(v);
    }

    void expect_matrix(double m[16])
    {
        for (int i = 0; i < 16; ++i)
            m[i] = expect_number();
    }

    // ---- errors and recovery ----
    void report(const Syntax_error& e)
    {
        std::string text = "line " + std::to_string(e.line) + ": " + e.message;
        // The first error stays in the error text, as it is often the cause of later ones; those
        // go out as warnings.
        if (!m_error_set) {
            tvk_error_set(text.c_str());
            m_error_set = true;
        }
        tvk_warning("%s: %s\n", m_name.c_str(), text.c_str());
    }

    void warn(int line, const std::string& message)
    {
        tvk_warning("%s: line %d: %s\n", m_name.c_str(), line, message.c_str());
    }

    // Skips to the '}' that closes the block whose contents start at brace level `level`
    // (not consumed). At the top level the skip ends at the next line that starts outside
    // any brace.
    void skip_to_block_end(int level)
    {
        int start_line = m_next.line;
        while (!at(tvkToken_kind::end)) {
            // Example with level 1 and the rest "a { b } }": the inner '{' raises m_braces to 2,
            // the first '}' is taken at 2 and lowers it to 1, and the second '}' is met at 1 and
            // left for the caller.
            if (at(tvkToken_kind::rbrace) && m_braces == level)
                return;
            if (level == 0 && m_braces == 0 && m_next.first_on_line && m_next.line > start_line)
                return;
            take();
        }
        // Marks the input as truncated if braces are still open, which also keeps parse_statements
        // from reporting the same end a second time.
        note_end_of_input();
    }

    // Skips an unknown statement: the rest of its line, and a block it opens.
    void skip_statement(int line)
    {
        int level = m_braces;
        while (!at(tvkToken_kind::end)) {
            if (m_braces == level) {
                // This '}' belongs to the enclosing block and has to stay for parse_statements.
                if (at(tvkToken_kind::rbrace))
                    return;
                // A block may open on the line after its keyword.
                if (m_next.first_on_line && m_next.line > line && !at(tvkToken_kind::lbrace))
                    return;
            }
            tvkToken t = take();
            // The level is back where it started, so this '}' closed the block of the unknown
            // statement. What follows is a new statement, even on the same line.
            if (t.kind == tvkToken_kind::rbrace && m_braces == level)
                return;
        }
        note_end_of_input();
    }

    void note_end_of_input()
    {
        // A stop also ends in end tokens with braces open, but that is no damage to the file.
        if (m_braces > 0 && !m_stopped)
            m_truncated = true;
    }

    // ---- statements ----
    // Parses statements until the '}' closing the current block (not consumed) or the end.
    void parse_statements(int depth)
    {
        // Taken after the block's '{' was consumed, so this is the level that skip_to_block_end
        // needs to find the matching '}'.
        int level = m_braces;
        for (;;) {
            if (at(tvkToken_kind::end)) {
                if (depth > 0 && !m_stopped && !m_truncated) {
                    m_truncated = true;
                    report(Syntax_error{m_next.line, "unexpected end of input inside a block"});
                }
                return;
            }
            if (at(tvkToken_kind::rbrace)) {
                if (depth > 0)
                    return;
                // At the top level a stray '}' has to be consumed here, or the loop would meet it
                // forever. take does not let m_braces fall below 0.
                report(Syntax_error{m_next.line, "'}' without a block"});
                take();
                continue;
            }
            try {
                parse_statement(depth);
            } catch (const Syntax_error& e) {
                // Builder calls already made by the failed statement stay in effect; recovery just
                // moves the token position.
                report(e);
                skip_to_block_end(level);
            }
        }
    }

    // Parses "{ statements }" after the opener; the callers call begin before, end after.
    void parse_block_body(int depth)
    {
        expect(tvkToken_kind::lbrace, "'{'");
        parse_statements(depth + 1);
        // The '}' is missing when the input ended or the read was stopped, so this must not be an
        // expect.
        if (at(tvkToken_kind::rbrace))
            take();
    }

    void parse_statement(int depth)
    {
        check_lexical();
        switch (m_next.kind) {
        case tvkToken_kind::icon: {
            tvkToken t = take();
            auto data = tvk_icon_line_decode_data(t.text);
            // The token is already taken, hence fail_at. Empty data covers both bad hex and a line
            // with nothing after its prefix.
            if (data.empty())
                fail_at(t, "bad icon line");
            m_builder->icon(data.data(), static_cast<int>(data.size()));
            return;
        }
        case tvkToken_kind::string:
            parse_parameter(depth);
            return;
        case tvkToken_kind::define:
            parse_define(depth);
            return;
        case tvkToken_kind::ident:
            parse_keyword(depth);
            return;
        default:
            fail("unexpected " + describe(m_next));
        }
    }

    void parse_keyword(int depth)
    {
        // A copy, since take replaces m_next.text while the word is still needed for the
        // comparisons and the warning.
        const std::string word = m_next.text;
        int line = m_next.line;
        // Both parsers return false before taking a token, so an unrecognised word is still the
        // lookahead when the warning path begins.
        if (parse_block_statement(word, depth))
            return;
        if (parse_command(word, depth))
            return;
        warn(line, "unknown keyword \"" + word + "\" skipped");
        take();
        skip_statement(line);
    }

    // Name of a block, its optional second name and the "ref" marker (builder flag false).
    struct Opener {
        std::string first, second;
        bool has_first = false, has_second = false, flag = true;
    };

    Opener parse_opener(int names)
    {
        Opener o;
        // A bare ref is left for the marker test below, so "group ref {" has no name and is
        // refused by the caller.
        if (names >= 1 && (at(tvkToken_kind::string) || (at(tvkToken_kind::ident) && !at_word("ref")))) {
            o.first = take().text;
            o.has_first = true;
        }
        if (names >= 2 && (at(tvkToken_kind::string) || (at(tvkToken_kind::ident) && !at_word("ref")))) {
            o.second = take().text;
            o.has_second = true;
        }
        if (at_word("ref")) {
            take();
            o.flag = false;
        }
        return o;
    }

    // Runs one block with its builder calls in pairs. The depth test comes before begin, so a
    // refused block owes no end call. The context is pushed for the time of the body, where
    // untyped parameters look at the innermost entry.
    template <class Begin, class End> void block(int depth, Block_context context, Begin begin, End end)
    {
        if (depth >= max_nesting)
            fail("blocks nested deeper than 64 levels");
        m_context.push_back(context);
        begin();
        try {
            parse_block_body(depth);
        } catch (...) {
            // Syntax errors inside the body are handled by its own statement list. What arrives
            // here are other exceptions, for instance from the builder, and the block is closed
            // before they travel on.
            end();
            m_context.pop_back();
            throw;
        }
        end();
        m_context.pop_back();
    }

    // Every branch reads its names and checks for the '{' before begin is called, so an error in
    // the opening line leaves no half-open block in the builder. A new block keyword should follow
    // the same order.
    bool parse_block_statement(const std::string& word, int depth)
    {
        auto* b = m_builder;
        if (word == "module") {
            take();
            std::string name = expect_name("a module name");
            require_brace();
            block(
                depth, {}, [&] { b->begin_module(name.c_str()); }, [&] { b->end_module(); });
        } else if (word == "image") {
            take();
            require_brace();
            block(
                depth, {}, [&] { b->begin_image_options(); }, [&] { b->end_image_options(); });
        } else if (word == "options") {
            take();
            require_brace();
            block(
                depth, {}, [&] { b->begin_raytrace_options(); }, [&] { b->end_raytrace_options(); });
        } else if (word == "camera") {
            take();
            Opener o = parse_opener(1);
            require_brace();
            // The camera's name is optional and reaches the builder as null when absent, unlike
            // the group, object and light names below.
            block(
                depth, {}, [&] { b->begin_camera(o.has_first ? o.first.c_str() : nullptr); },
                [&] { b->end_camera(); });
        } else if (word == "group" || word == "object" || word == "light") {
            take();
            Opener o = parse_opener(1);
            if (!o.has_first)
                fail("expected a name after " + word);
            require_brace();
            if (word == "group")
                block(
                    depth, {}, [&] { b->begin_group(o.first.c_str(), o.flag); }, [&] { b->end_group(); });
            else if (word == "object")
                block(
                    depth, {}, [&] { b->begin_object(o.first.c_str(), o.flag); }, [&] { b->end_object(); });
            else
                block(
                    depth, {}, [&] { b->begin_light(o.first.c_str(), o.flag); }, [&] { b->end_light(); });
        } else if (word == "geometry") {
            take();
            std::string kind = expect_name("a geometry kind");
            require_brace();
            block(
                depth, {}, [&] { b->begin_geometry(kind.c_str()); }, [&] { b->end_geometry(); });
        } else if (word == "animation") {
            take();
            std::string installer = expect_name("an installer name");
            std::string name = expect_name("an animation name");
            require_brace();
            // The one block kind here with a context: an untyped animation parameter is converted
            // to the type in the installer's table. The other kinds push an empty context, which
            // also hides that of an outer block.
            block(
                depth, {Block_context::installer, installer},
                [&] { b->begin_animation(installer.c_str(), name.c_str()); }, [&] { b->end_animation(); });
        } else if (word == "instance") {
            take();
            std::string name = expect_name("an instance name");
            require_brace();
            block(
                depth, {}, [&] { b->begin_instance(name.c_str()); }, [&] { b->end_instance(); });
        } else if (word == "item") {
            take();
            std::string name = expect_name("an item name");
            require_brace();
            block(
                depth, {}, [&] { b->begin_item(name.c_str()); }, [&] { b->end_item(); });
        } else if (word == "pixel_buffer") {
            take();
            require_brace();
            block(
                depth, {}, [&] { b->begin_pixel_buffer(); }, [&] { b->end_pixel_buffer(); });
        } else if (word == "output") {
            take();
            std::string name = expect_string("an output name");
            std::string type = expect_string("an output type");
            std::string data = expect_string("output data");
            // The body is optional. Without a '{' the output is opened and closed at once, so the
            // builder sees the same pair of calls.
            if (at(tvkToken_kind::lbrace)) {
                block(
                    depth, {}, [&] { b->begin_output(name.c_str(), type.c_str(), data.c_str()); },
                    [&] { b->end_output(); });
            } else {
                b->begin_output(name.c_str(), type.c_str(), data.c_str());
                b->end_output();
            }
        } else {
            return false;
        }
        return true;
    }

    void require_brace()
    {
        check_lexical();
        if (!at(tvkToken_kind::lbrace))
            fail("expected '{', found " + describe(m_next));
    }

    // Arguments are parsed completely before the builder is called: a transform with 15 numbers
    // raises an error and makes no call. Returns false with nothing consumed when the word is no
    // command.
    bool parse_command(const std::string& word, int depth)
    {
        auto* b = m_builder;
        double m[16];
        if (word == "id") {
            take();
            b->set_id(expect_int());
        } else if (word == "flags") {
            take();
            b->set_flags(expect_int());
        } else if (word == "use") {
            take();
            b->use_object(expect_int());
        } else if (word == "transform") {
            take();
            expect_matrix(m);
            b->transform(m, false);
        } else if (word == "instance_transform") {
            take();
            expect_matrix(m);
            b->instance_transform(m);
        } else if (word == "group_transform") {
            take();
            expect_matrix(m);
            b->group_transform(m);
        } else if (word == "group_local_transform") {
            take();
            expect_matrix(m);
            b->group_local_transform(m);
        } else if (word == "group_texture_transform") {
            take();
            expect_matrix(m);
            b->group_texture_transform(m);
        } else if (word == "material") {
            take();
            // The temporary string lives until the end of this statement, so the pointer is valid
            // during the call and not after it.
            b->named_material(expect_name("a material name").c_str(), false);
        } else if (word == "shader") {
            take();
            // Slot 0 applies when no "slot N" is written.
            int slot = 0;
            if (at_word("slot")) {
                take();
                slot = expect_int();
            }
            tvkShader* shader = nullptr;
            // When the builder refuses the type, the slot is left as it was.
            if (parse_shader_definition(depth, nullptr, &shader))
                b->set_material_shader(slot, shader);
        } else if (word == "sub") {
            take();
            std::string name = expect_string("a parameter name");
            if (!at_word("shader"))
                fail("expected shader after sub \"" + name + "\"");
            take();
            parse_nested_shader_parameter(name, depth);
        } else if (word == "attribute") {
            take();
            std::string key = expect_string("an attribute key");
            std::string value = expect_string("an attribute value");
            b->set_attribute(key.c_str(), value.c_str());
        } else if (word == "progress") {
            take();
            std::string text = expect_string("a progress text");
            b->progress(text.c_str(), static_cast<float>(expect_number()));
        } else if (word == "list") {
            take();
            parse_list(depth);
        } else if (word == "accel") {
            take();
            b->accel_request(expect_string("an acceleration name").c_str());
        } else if (word == "raw") {
            take();
            b->raw_text(expect_string("raw text").c_str());
        } else {
            return false;
        }
        return true;
    }

    void parse_define(int depth)
    {
        take();
        if (at_word("material")) {
            take();
            Opener o = parse_opener(1);
            if (!o.has_first)
                fail("expected a material name");
            // The brace is checked before block is entered, so begin_material is not called for an
            // incomplete opener.
            require_brace();
            block(
                depth, {}, [&] { m_builder->begin_material(o.first.c_str(), o.flag); },
                [&] { m_builder->end_material(); });
        } else if (at_word("shader")) {
            take();
            std::string name = expect_name("a shader name");
            if (!at(tvkToken_kind::string) && !at(tvkToken_kind::ident))
                fail("expected a shader type");
            tvkShader* shader = nullptr;
            if (parse_shader_definition(depth, name.c_str(), &shader)) {
                m_builder->named_shader(name.c_str(), shader);
                // Entered after the body has been parsed, so a shader cannot refer to itself and
                // must be defined above its uses. A second definition of the same name replaces
                // the first for later references. The table lasts for one read.
                m_named_shaders[name] = shader;
            }
        } else {
            fail("expected material or shader after #define");
        }
    }

    // type [instance] { body }: begin_shader ... end_shader(true). False when the builder
    // refused the type (the body is skipped with a warning).
    bool parse_shader_definition(int depth, const char* forced_instance, tvkShader** out)
    {
        std::string type = expect_name("a shader type");
        std::string instance;
        bool has_instance = false;
        // A bare ref is not taken as an instance name and then fails the brace test, since shaders
        // have no such marker.
        if (at(tvkToken_kind::string) || (at(tvkToken_kind::ident) && !at_word("ref"))) {
            instance = take().text;
            has_instance = true;
        }
        require_brace();
        if (depth >= max_nesting)
            fail("blocks nested deeper than 64 levels");
        // The name from #define takes precedence; an instance name written after the type is then
        // consumed but not used.
        const char* instance_name =
            forced_instance ? forced_instance : (has_instance ? instance.c_str() : nullptr);
        if (!m_builder->begin_shader(instance_name, type.c_str())) {
            warn(m_next.line, "unknown shader type \"" + type + "\" skipped");
            // With level 2 before the '{', the body is at level 3. The skip stops at the '}' met
            // at 3, and taking it returns to 2. There is no end_shader call, as no shader was
            // begun.
            int level = m_braces;
            take();
            skip_to_block_end(level + 1);
            if (at(tvkToken_kind::rbrace))
                take();
            return false;
        }
        bool committed = false;
        m_context.push_back({Block_context::shader, type});
        try {
            take(); // {
            parse_statements(depth + 1);
            if (at(tvkToken_kind::rbrace))
                take();
            // Also reached when the body contained syntax errors, because its statement list has
            // dealt with them: the shader is kept with the parameters read up to that point.
            committed = true;
        } catch (...) {
            m_context.pop_back();
            // Ends the shader uncommitted when an exception leaves the body, so the builder is not
            // left inside it.
            m_builder->end_shader(false);
            throw;
        }
        m_context.pop_back();
        // The builder is asked for the shader only after this call, with no other builder call in
        // between.
        m_builder->end_shader(committed);
        *out = m_builder->last_shader();
        return true;
    }

    // After "shader": a reference to a #define'd shader or a nested definition.
    bool parse_shader_value(int depth, tvkShader** out)
    {
        // The bare word use is reserved here; a shader type of that name would have to be quoted.
        if (at_word("use")) {
            take();
            std::string name = expect_name("a shader name");
            auto it = m_named_shaders.find(name);
            if (it == m_named_shaders.end())
                fail("unknown shader \"" + name + "\"");
            *out = it->second;
            return true;
        }
        // Wraps the definition so that the builder can return to the outer shader. The end call is
        // made on the refusal and exception paths too, which keeps the two calls paired.
        m_builder->begin_nested_shader();
        bool ok;
        try {
            ok = parse_shader_definition(depth, nullptr, out);
        } catch (...) {
            m_builder->end_nested_shader();
            throw;
        }
        m_builder->end_nested_shader();
        return ok;
    }

    void parse_nested_shader_parameter(const std::string& name, int depth)
    {
        tvkShader* shader = nullptr;
        if (!parse_shader_value(depth, &shader))
            return;
        // Runs after the nested shader has ended. The value passed is the address of the pointer,
        // not the shader itself. A refused shader returns above and leaves the parameter unset.
        m_builder->set_parameter(name.c_str(), tvkSHADER, &shader);
    }

    // ---- parameters and values ----
    void parse_parameter(int depth)
    {
        std::string name = take().text;
        check_lexical();
        // Tested before parse_type_name, which would consume the word shader as a plain type name.
        if (at_word("shader")) {
            take();
            if (at(tvkToken_kind::lbracket)) {
                tvkScene_value& v = scratch(depth);
                parse_array(tvkSHADER, v, depth);
                m_builder->set_parameter(name.c_str(), v.type, v.pointer());
                return;
            }
            parse_nested_shader_parameter(name, depth);
            return;
        }
        tvkScene_value& v = scratch(depth);
        int type = parse_type_name();
        if (type != 0) {
            parse_typed_value(type, v, depth);
        } else {
            parse_untyped_value(v);
            // The declared type wins over the inferred one: a 2 given for a parameter declared as
            // tvkFLOAT is converted before the builder sees it. Without a declaration the inferred
            // type goes out unchanged.
            int declared = declared_type(name);
            if (declared)
                v.convert_to(declared);
        }
        m_builder->set_parameter(name.c_str(), v.type, v.pointer());
    }

    // One scratch value per nesting level: a nested shader inside an array of shaders
    // must not overwrite the array being collected.
    tvkScene_value& scratch(int depth)
    {
        if (m_values.size() <= static_cast<size_t>(depth))
            m_values.resize(static_cast<size_t>(depth) + 1);
        // Clearing empties the value for reuse, so a reference from an earlier call at the same
        // depth sees its content vanish. Values must be handed to the builder before the next one
        // is parsed.
        m_values[static_cast<size_t>(depth)].clear();
        return m_values[static_cast<size_t>(depth)];
    }

    int declared_type(const std::string& parameter) const
    {
        if (m_context.empty())
            return 0;
        // Only the innermost block counts. A parameter in a block without a context gets 0, even
        // if a shader or an animation encloses that block.
        const Block_context& c = m_context.back();
        if (c.kind == Block_context::installer)
            return installer_declared_type(c.name.c_str(), parameter.c_str());
        if (c.kind != Block_context::shader)
            return 0;
        return m_options.declared_type(c.name.c_str(), parameter.c_str(), m_options.declared_type_data);
    }

    // TYPE at the cursor (consumed), or 0 when the value is untyped. "type N" gives N.
    int parse_type_name()
    {
        if (!at(tvkToken_kind::ident))
            return 0;
        if (m_next.text == "type") {
            take();
            int code = expect_int();
            // Zero is excluded because it would be mistaken for "untyped" by the callers. A code
            // may carry the tvkARRAY bit, which parse_typed_value takes apart.
            if (code <= 0 || code > 0xffff)
                fail("bad type code");
            return code;
        }
        // A word that is no type name is not consumed and becomes a string value later. A string
        // that equals a type name therefore needs quotes: "color", not color.
        int type = type_from_name(m_next.text);
        if (type)
            take();
        return type;
    }

    void parse_typed_value(int type, tvkScene_value& v, int depth)
    {
        // Arrays come in two spellings: a type name with "[]", or a numeric code that has the
        // array bit set. The second goes straight to the '{', and brackets after it are an error.
        if (type & tvkARRAY) {
            int element = type & ~tvkARRAY;
            if (at(tvkToken_kind::lbracket))
                fail("array type written twice");
            parse_array_elements(element, v, depth);
            return;
        }
        if (at(tvkToken_kind::lbracket)) {
            parse_array(type, v, depth);
            return;
        }
        v.type = type;
        if (type == tvkSTRING) {
            v.strings.push_back(expect_name("a string"));
        } else if (type == tvkSHADER) {
            // Reached through "type N" only, since both callers handle a leading shader word
            // themselves. The word is thus still expected after the code.
            if (!at_word("shader"))
                fail("expected shader");
            take();
            tvkShader* shader = nullptr;
            parse_shader_value(depth, &shader);
            v.shaders.push_back(shader);
        } else if (tvkScene_value::components(type) > 0) {
            parse_numbers(type, 1, v);
        } else {
            parse_hex(v);
        }
    }

    void parse_numbers(int element, size_t count, tvkScene_value& v)
    {
        int per = tvkScene_value::components(element);
        bool integer_type = element == tvkINT || element == tvkBOOLEAN || element == tvkREGION;
        for (size_t i = 0; i < count * static_cast<size_t>(per); ++i) {
            // Taken per number, so that an error in a value spread over several lines names the
            // right one.
            int line = m_next.line;
            double d = expect_number();
            if (integer_type && !tvkScene_value::fits_int32(d))
                throw Syntax_error{line, "expected an integer"};
            v.numbers.push_back(d);
        }
    }

    // Reads values of types that have no numeric components, written as hex "0a1b" for the two
    // bytes 0x0a and 0x1b. An empty string gives no bytes and is accepted.
    void parse_hex(tvkScene_value& v)
    {
        if (!at_word("hex"))
            fail("expected hex data");
        take();
        int line = m_next.line;
        std::string text = expect_string("hex data");
        if (text.size() % 2 != 0)
            throw Syntax_error{line, "odd number of hex digits"};
        v.bytes.reserve(text.size() / 2);
        for (size_t i = 0; i < text.size(); i += 2) {
            char pair[3] = {text[i], text[i + 1], 0};
            char* end = nullptr;
            long byte = std::strtol(pair, &end, 16);
            // strtol takes a sign as part of a number, so "-5" has to be refused separately. For a
            // pair like "5g" it stops at the 'g', which the first test notices.
            if (*end != '\0' || pair[0] == '-' || pair[0] == '+')
                throw Syntax_error{line, "bad hex data"};
            v.bytes.push_back(static_cast<unsigned char>(byte));
        }
    }

    // "[" "]" "{" elements "}" after the element type name.
    void parse_array(int element, tvkScene_value& v, int depth)
    {
        expect(tvkToken_kind::lbracket, "'['");
        // No count may stand between the brackets: "int[3]" fails with "expected ']', found number
        // 3".
        expect(tvkToken_kind::rbracket, "']'");
        parse_array_elements(element, v, depth);
    }

    void parse_array_elements(int element, tvkScene_value& v, int depth)
    {
        // Checked before the '{' is taken. A type with zero components would make parse_numbers
        // consume nothing, and the loop below would not advance.
        if (element != tvkSTRING && element != tvkSHADER && tvkScene_value::components(element) == 0)
            fail("arrays of type " + std::to_string(element) + " are not supported");
        v.type = tvkARRAY | element;
        expect(tvkToken_kind::lbrace, "'{'");
        // Elements are collected as they come: nothing is sized from a count in the file.
        while (!at(tvkToken_kind::rbrace)) {
            if (at(tvkToken_kind::end))
                fail("unexpected end of input inside an array");
            if (element == tvkSTRING) {
                v.strings.push_back(expect_name("a string"));
            } else if (element == tvkSHADER) {
                if (!at_word("shader"))
                    fail("expected shader in a shader array");
                take();
                tvkShader* shader = nullptr;
                // A shader refused by the builder is left out, so the array can be shorter than
                // the list in the file. The depth grows by one for the array's own braces.
                if (parse_shader_value(depth + 1, &shader))
                    v.shaders.push_back(shader);
            } else {
                // Reads one complete element. If the '}' comes in the middle of one, expect_number
                // fails on it, so a partial element does not get through.
                parse_numbers(element, 1, v);
            }
        }
        take();
    }

    void parse_untyped_value(tvkScene_value& v)
    {
        check_lexical();
        if (at(tvkToken_kind::string) || (at(tvkToken_kind::ident) && !at_number())) {
            v.strings.push_back(take().text);
            v.type = tvkSTRING;
            return;
        }
        if (!at_number())
            fail("expected a value, found " + describe(m_next));
        bool all_integers = true;
        int line = m_next.line;
        // Line ends do not matter here; the run stops at the first token that is not a number. Up
        // to 17 are taken, one more than a 4x4 matrix holds, so that infer_type can tell 16 from
        // too many.
        while (at_number() && v.numbers.size() < 17) {
            bool integer = false;
            v.numbers.push_back(expect_number(&integer));
            // A single float spelling is enough to clear the flag: "1 2.0 3" is not inferred as
            // integers.
            all_integers = all_integers && integer;
        }
        v.type = v.infer_type(all_integers);
        if (v.type == 0)
            throw Syntax_error{line,
                               "cannot tell the type of " + std::to_string(v.numbers.size()) + " numbers"};
    }

    void parse_list(int depth)
    {
        std::string name = expect_string("a list name");
        require_brace();
        if (depth >= max_nesting)
            fail("blocks nested deeper than 64 levels");
        m_builder->begin_list(name.c_str());
        try {
            take();
            while (!at(tvkToken_kind::rbrace)) {
                if (at(tvkToken_kind::end))
                    fail("unexpected end of input inside a list");
                // One level below the surrounding block, because the list's braces open a level of
                // their own. The value is reused for each entry, so the pointer given to
                // add_list_value holds until the next turn.
                tvkScene_value& v = scratch(depth + 1);
                if (at_word("shader")) {
                    take();
                    tvkShader* shader = nullptr;
                    if (!parse_shader_value(depth + 1, &shader))
                        continue;
                    v.type = tvkSHADER;
                    v.shaders.push_back(shader);
                } else {
                    int type = parse_type_name();
                    // A list has no declared types to convert to, so untyped entries are refused.
                    if (type == 0)
                        fail("expected a typed value in list \"" + name + "\"");
                    parse_typed_value(type, v, depth + 1);
                }
                m_builder->add_list_value(v.type, v.pointer());
            }
            take();
        } catch (...) {
            // Unlike in block, syntax errors do pass through here, as a list has no statement list
            // of its own. It is closed first, then the enclosing block recovers and skips its
            // remaining statements.
            m_builder->end_list();
            throw;
        }
        m_builder->end_list();
    }

    tvkScene_api* m_builder;
    tvkScene_lexer m_lexer;
    std::string m_name;
    tvkScene_read_options m_options;
    // The single token of lookahead. It is filled by the constructor and refilled by each take, so
    // it can be inspected at any time.
    tvkToken m_next;
    std::string m_lexical_error;
    // Count of '{' consumed and not yet closed, including those of arrays and lists; it can
    // therefore be higher than the block depth.
    int m_braces = 0;
    size_t m_last_poll_chunk = 0;
    bool m_stopped = false;
    bool m_truncated = false;
    bool m_error_set = false;
    std::vector<Block_context> m_context; // one per open block
    std::deque<tvkScene_value> m_values;  // deque: growing keeps references valid
    // Holds pointers obtained from the builder; the reader does not free them.
    std::map<std::string, tvkShader*> m_named_shaders;
};

bool read_all(FILE* stream, std::string& out, const tvkScene_read_options& options)
{
    char chunk[stop_poll_bytes];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, stream);
        out.append(chunk, n);
        // A short read means the end or an error, and ferror tells which. A stream of exactly
        // 65536 bytes needs a second pass that reads 0.
        if (n < sizeof chunk)
            return !std::ferror(stream);
        // Asked after each full chunk. The caller handles a stop at this stage like a failed read
        // and sets the same message.
        if (options.stop_requested && options.stop_requested(options.stop_data))
            return false;
    }
}

} // namespace

bool tvk_scene_read_memory(tvkScene_api* builder, const char* text, size_t size, const char* name,
                           const tvkScene_read_options& options)
{
    // Clears the error text of an earlier read, even if the builder turns out to be null. A later
    // message then belongs to this read.
    tvk_error_set(nullptr);
    if (!builder)
        return false;
    // A null text is read as empty input and succeeds without statements. The text is not copied,
    // so it has to stay valid until run returns.
    tvkScene_reader reader(builder, text ? text : "", text ? size : 0, name, options);
    return reader.run();
}

bool tvk_scene_read_memory(tvkScene_api* builder, const char* text, size_t size, const char* name)
{
    return tvk_scene_read_memory(builder, text, size, name, tvkScene_read_options{});
}

bool tvk_scene_read_stream(tvkScene_api* builder, FILE* stream, const char* name,
                           const tvkScene_read_options& options)
{
    tvk_error_set(nullptr);
    std::string text;
    // Reading starts at the stream's current position and runs to its end before the first builder
    // call. The stream is left open for the caller to close.
    if (!stream || !read_all(stream, text, options)) {
        std::string message = std::string("Cannot read \"") + (name ? name : "") + "\"";
        tvk_error_set(message.c_str());
        return false;
    }
    return tvk_scene_read_memory(builder, text.data(), text.size(), name, options);
}

bool tvk_scene_read_stream(tvkScene_api* builder, FILE* stream, const char* name)
{
    return tvk_scene_read_stream(builder, stream, name, tvkScene_read_options{});
}

bool tvk_scene_read_file(tvkScene_api* builder, const char* path, const tvkScene_read_options& options)
{
    tvk_error_set(nullptr);
    // Binary mode keeps the bytes as they are in the file; the lexer copes with "\r\n" itself.
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        std::string message = std::string("Cannot open \"") + (path ? path : "") + "\"";
        tvk_error_set(message.c_str());
        return false;
    }
    bool ok = tvk_scene_read_stream(builder, f, path, options);
    std::fclose(f);
    return ok;
}

bool tvk_scene_read_file(tvkScene_api* builder, const char* path)
{
    return tvk_scene_read_file(builder, path, tvkScene_read_options{});
}
