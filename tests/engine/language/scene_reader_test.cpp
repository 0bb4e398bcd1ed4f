// What the reader makes a builder do, error recovery, and bounds on hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/tvk_scene_reader.h"
#include "capture_sink.h"
#include "recording_builder.h"
#include "runtime/tvk_messages.h"

namespace
{

using Lines = std::vector<std::string>;

// The getter can return null, so null becomes an empty string. Comparing the result with ""
// therefore passes both for no message and for an empty one.
std::string error_text()
{
    const char* e = tvk_error_get();
    return e ? e : "";
}

TEST(SceneReader, BlocksAndCommandsMapOntoBuilderCalls)
{
    // The text runs through the block kinds and commands once, mixing typed and untyped forms. The
    // two cameras show that the name is optional: without one the builder receives null rather
    // than an empty string.
    const char* text = R"(//---tarvik:tsk:7---
module "tvkrtopt.so" {
  "version" int 83886160
  "tvk_paths" string[] { "/a" "/b" }
}
camera "last_active" {
  "position" vector 0 1.5 -6
  transform 1 0 0 0  0 1 0 0  0 0 1 0  0 0 0 1
}
camera { "fov" float 45 }
group "Car" ref {
  id 4100
  flags 0x80000001
  object "Body" {
    geometry "triangles" {
      "vertices" point[] { -1 0 -1  1 0 1 }
      "triangles" int[] { 0 1 2 }
    }
    #define material "Paint" {
      shader slot 2 "metallic_paint" "p1" { "base" color 0.5 0.25 1 }
      id 12
    }
    material "Other"
    animation "turntable" "T 1" { "degrees" float 360 }
  }
  instance "copy" { use 4096 instance_transform 2 0 0 0 0 2 0 0 0 0 2 0 1 2 3 1 }
  group_transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
}
attribute "link_application" "cad"
progress "Receiving Data" 0.5
accel "auto2"
output "out.png" "png" "rgba" { "quality" int 90 }
item "m" { "marked" bool 1 }
pixel_buffer { }
)";
    bool ok = false;
    // The flag and the error text are checked separately because they answer different questions.
    // A recoverable syntax error leaves the flag true and shows up only in the error text.
    Lines calls = record(text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(error_text(), "");
    // An array's type code is its element's code plus 32768, so string 10 becomes 32778 and int 6
    // becomes 32774. The bracketed count is in elements, not numbers: the six numbers of
    // "vertices" make [2] points. The flags value 0x80000001 keeps its 32 bits and so prints as
    // the signed -2147483647. In the text a shader's type comes before its name, while
    // begin_shader takes the name first.
    Lines expected = {
        "begin_module \"tvkrtopt.so\"",
        "set_parameter \"version\" 6 83886160",
        "set_parameter \"tvk_paths\" 32778 [2] \"/a\" \"/b\"",
        "end_module",
        "begin_camera \"last_active\"",
        "set_parameter \"position\" 5 0 1.5 -6",
        "transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
        "end_camera",
        "begin_camera null",
        "set_parameter \"fov\" 3 45",
        "end_camera",
        "begin_group \"Car\" ref",
        "set_id 4100",
        "set_flags -2147483647",
        "begin_object \"Body\" new",
        "begin_geometry \"triangles\"",
        "set_parameter \"vertices\" 32769 [2] -1 0 -1 1 0 1",
        "set_parameter \"triangles\" 32774 [3] 0 1 2",
        "end_geometry",
        "begin_material \"Paint\" new",
        "begin_shader \"p1\" \"metallic_paint\"",
        "set_parameter \"base\" 1 0.5 0.25 1",
        "end_shader commit",
        "set_material_shader 2 shader#1",
        "set_id 12",
        "end_material",
        "named_material \"Other\" ref",
        "begin_animation \"turntable\" \"T 1\"",
        "set_parameter \"degrees\" 3 360",
        "end_animation",
        "end_object",
        "begin_instance \"copy\"",
        "use_object 4096",
        "instance_transform 2 0 0 0 0 2 0 0 0 0 2 0 1 2 3 1",
        "end_instance",
        "group_transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
        "end_group",
        "set_attribute \"link_application\" \"cad\"",
        "progress \"Receiving Data\" 0.5",
        "accel_request \"auto2\"",
        "begin_output \"out.png\" \"png\" \"rgba\"",
        "set_parameter \"quality\" 6 90",
        "end_output",
        "begin_item \"m\"",
        "set_parameter \"marked\" 7 1",
        "end_item",
        "begin_pixel_buffer",
        "end_pixel_buffer",
    };
    EXPECT_EQ(calls, expected);
}

TEST(SceneReader, NestedSubAndDefinedShadersGiveHandlesToParameters)
{
    // This covers the ways a shader can reach a parameter: written in place, referred to by name
    // with "use", listed in an array, or introduced by "sub".
    const char* text = R"(
#define shader "flakes" "texture_rgb" { "texture" string "f.png" }
#define material "M" {
  shader "tvk_composite" {
    "shaders" shader[] { shader "tvk_plastic" { } shader use "flakes" }
    "bump" shader "tvk_bumpmap" { "bumpmap" shader use "flakes" }
    sub "diffuse" shader "texture_rgb" { }
  }
}
)";
    Lines calls = record(text);
    // Handles are numbered in the order shaders begin, so the composite is shader#2 although it
    // ends after #3, #4 and #5. A nested shader is built completely between begin_nested_shader
    // and end_nested_shader, and only then does its handle go into set_parameter. "use" makes no
    // builder call of its own: it just yields shader#1 again, even from inside another nested
    // shader. "sub" ends in the same set_parameter call as a plain shader parameter.
    Lines expected = {
        "begin_shader \"flakes\" \"texture_rgb\"",
        "set_parameter \"texture\" 10 \"f.png\"",
        "end_shader commit",
        "named_shader \"flakes\" shader#1",
        "begin_material \"M\" new",
        "begin_shader null \"tvk_composite\"",
        "begin_nested_shader",
        "begin_shader null \"tvk_plastic\"",
        "end_shader commit",
        "end_nested_shader",
        "set_parameter \"shaders\" 32779 [2] shader#3 shader#1",
        "begin_nested_shader",
        "begin_shader null \"tvk_bumpmap\"",
        "set_parameter \"bumpmap\" 11 shader#1",
        "end_shader commit",
        "end_nested_shader",
        "set_parameter \"bump\" 11 shader#4",
        "begin_nested_shader",
        "begin_shader null \"texture_rgb\"",
        "end_shader commit",
        "end_nested_shader",
        "set_parameter \"diffuse\" 11 shader#5",
        "end_shader commit",
        "set_material_shader 0 shader#2",
        "end_material",
    };
    EXPECT_EQ(calls, expected);
}

TEST(SceneReader, UntypedValuesAreInferredThenConvertedToTheDeclaredType)
{
    struct Case {
        const char* text;
        const char* call;
    };
    // Without a type, the count of numbers picks the code: one gives int 6 or float 3 depending on
    // how it is spelled, three give 1, four give 15 and sixteen give 9. A stated type overrides
    // this, so four numbers become 18 after "region". Words that are neither numbers nor quoted
    // are taken as strings, except spellings such as nan and -inf, which are floats.
    const Case cases[] = {
        {"\"k\" \"v\"", "set_parameter \"k\" 10 \"v\""},
        {"\"k\" 3", "set_parameter \"k\" 6 3"},
        {"\"k\" 0x10", "set_parameter \"k\" 6 16"},
        {"\"k\" 2.5", "set_parameter \"k\" 3 2.5"},
        {"\"k\" -inf", "set_parameter \"k\" 3 -inf"},
        {"\"k\" nan", "set_parameter \"k\" 3 nan"},
        {"\"k\" 1 2 3", "set_parameter \"k\" 1 1 2 3"},
        {"\"k\" 1 2 3 4", "set_parameter \"k\" 15 1 2 3 4"},
        {"\"k\" 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "set_parameter \"k\" 9 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
        {"\"k\" bare_word", "set_parameter \"k\" 10 \"bare_word\""},
        {"\"k\" type 19 hex \"0a0b\"", "set_parameter \"k\" 19 hex:"},
        {"\"k\" raw2 hex \"\"", "set_parameter \"k\" 2 hex:"},
        {"\"k\" region 1 2 3 4", "set_parameter \"k\" 18 1 2 3 4"},
        {"\"k\" window 1 2 3 4.5", "set_parameter \"k\" 15 1 2 3 4.5"},
        {"\"k\" bool 1", "set_parameter \"k\" 7 1"},
        {"\"k\" type 6 7", "set_parameter \"k\" 6 7"},
        {"\"k\" type 32774 { 1 2 }", "set_parameter \"k\" 32774 [2] 1 2"},
        {"\"k\" color[] { }", "set_parameter \"k\" 32769 [0]"},
    };
    for (const auto& c : cases) {
        Lines calls = record(std::string("options { ") + c.text + " }");
        // The block contributes one begin and one end call, so a single parameter makes three
        // calls. The check has to stop the test on failure, because the next line indexes into the
        // list.
        ASSERT_EQ(calls.size(), 3u) << c.text;
        EXPECT_EQ(calls[1], c.call) << c.text;
        EXPECT_EQ(error_text(), "") << c.text;
    }

    // Inside a shader the definition's declared type wins over the inferred one.
    tvkScene_read_options options;
    // The callback stands in for a shader definition and answers with a type code, or 0 for a name
    // it does not declare.
    options.declared_type = [](const char*, const char* parameter, void*) {
        std::string p = parameter;
        return p == "as_float" ? 3 : p == "as_vector" ? 5 : p == "as_bool" ? 7 : p == "as_int" ? 6 : 0;
    };
    Recording_builder b;
    std::string text =
        "shader \"t\" { \"as_float\" 2 \"as_vector\" 1 2 3 \"as_bool\" 1 \"as_int\" 1.5 \"as_bool\" \"x\" }";
    // The reader is called directly here so that the options with the callback can be passed
    // along.
    ASSERT_TRUE(tvk_scene_read_memory(&b, text.data(), text.size(), "t", options));
    // The integer 2 is inferred as 6 and becomes float 3, and three numbers inferred as 1 become
    // 5. A value that cannot be converted without loss keeps its inferred type.
    Lines expected = {
        "set_parameter \"as_float\" 3 2",     "set_parameter \"as_vector\" 5 1 2 3",
        "set_parameter \"as_bool\" 7 1",
        "set_parameter \"as_int\" 3 1.5",     // not integral: kept as float for the builder to judge
        "set_parameter \"as_bool\" 10 \"x\"", // a string never turns into a number
    };
    // Index 0 is begin_shader, so the slice holds the five set_parameter calls that follow it.
    EXPECT_EQ(Lines(b.calls.begin() + 1, b.calls.begin() + 6), expected);

    // Animation blocks convert by their installer's parameter table.
    Lines calls = record("animation \"turntable\" \"t\" { \"duration\" 10 \"ease\" 1 \"unknown\" 2 }");
    // "duration" is written as an integer but arrives as float 3, while "ease" stays int 6. A name
    // missing from the table keeps the inferred type, which is why "unknown" is also 6. The slice
    // drops the begin and end calls of the block.
    EXPECT_EQ(Lines(calls.begin() + 1, calls.end() - 1),
              (Lines{"set_parameter \"duration\" 3 10", "set_parameter \"ease\" 6 1",
                     "set_parameter \"unknown\" 6 2"}));
}

TEST(SceneReader, PrintedObjectTextIsAccepted)
{
    // The object description the mesh tools print.
    const char* text = "object obj1 {\n"
                       "  geometry \"triangles\" {\n"
                       "    \"file\" \"obj.tvk\"\n"
                       "  }\n"
                       "  // Materials: 2\n"
                       "  material \"Red\" // (12 triangles)\n"
                       "  material \"noname\"\n"
                       "}\n";
    bool ok = false;
    Lines calls = record(text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(error_text(), "");
    // Three leniencies matter for this text: the object name may be a bare word, a comment may
    // follow a statement on its line, and a material without #define or a body is a reference to
    // one defined elsewhere.
    Lines expected = {"begin_object \"obj1\" new",
                      "begin_geometry \"triangles\"",
                      "set_parameter \"file\" 10 \"obj.tvk\"",
                      "end_geometry",
                      "named_material \"Red\" ref",
                      "named_material \"noname\" ref",
                      "end_object"};
    EXPECT_EQ(calls, expected);
}

TEST(SceneReader, ByteOrderMarkAtTheStartIsSkipped)
{
    bool ok = false;
    // The last hex escape ends at the "i" only because that is not a hex digit. If the text after
    // the mark began with a digit or a letter from a to f, C++ would read it as part of the
    // escape.
    EXPECT_EQ(record("\xEF\xBB\xBFid 3\n", &ok), Lines{"set_id 3"});
    EXPECT_TRUE(ok);
    EXPECT_EQ(error_text(), "");
}

TEST(SceneReader, StringsKeepEscapesQuotesHashesAndUtf8)
{
    // After C++ unescaping the reader sees \x23c and must produce "#c". Its \x escape therefore
    // takes exactly two hex digits, unlike the C++ one, which would go on and swallow the "c".
    Lines calls = record("object \"a \\\"b\\\" \\x23c \\\\ d\\n\\t\xC3\xA9\xE2\x82\xAC\" { }");
    ASSERT_FALSE(calls.empty());
    // The recorder prints names raw, so the expected line contains real quotes, a real newline and
    // a real tab. The UTF-8 bytes pass through unchanged.
    EXPECT_EQ(calls[0], "begin_object \"a \"b\" #c \\ d\n\t\xC3\xA9\xE2\x82\xAC\" new");
}

TEST(SceneReader, SyntaxErrorNamesItsLineAndSkipsToTheEndOfTheBlock)
{
    const char* text = "object \"a\" {\n"
                       "  id 1\n"
                       "  \"p\" int 1.5\n" // line 3: not an integer
                       "  id 2\n"          // skipped with the rest of the block
                       "}\n"
                       "object \"b\" { id 3 }\n";
    bool ok = false;
    Lines calls = record(text, &ok);
    EXPECT_TRUE(ok);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix. The read still reports success, because the reader recovered.
    EXPECT_EQ(error_text().rfind("line 3: ", 0), 0u) << error_text();
    // end_object is still called for the damaged block, which keeps begin and end calls balanced
    // for the builder. The calls for "b" show that reading resumes right after the closing brace.
    Lines expected = {"begin_object \"a\" new", "set_id 1", "end_object",
                      "begin_object \"b\" new", "set_id 3", "end_object"};
    EXPECT_EQ(calls, expected);

    // At the top level the error skips the rest of its line only.
    calls = record("id 1 2\nid 5\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(error_text().rfind("line 1: ", 0), 0u) << error_text();
    EXPECT_EQ(calls, (Lines{"set_id 1", "set_id 5"}));
}

TEST(SceneReader, ErrorsOfEveryKindReportTheirLine)
{
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"object {\n}\n", 1},                       // missing name
        {"\n\"p\" float abc\n", 2},                 // bad number
        {"options {\n\"p\" \"unterminated\n}", 2},  // string runs to the end
        {"options {\n\n\"p\" string \"\\q\" }", 3}, // unknown escape
        {"\n\n\n@\n", 4},                           // stray character
        {"\"p\" 1 2\n", 1},                         // two numbers have no type
        {"options { \"p\" color 1 2 }\n", 1},       // too few components
        {"#define light \"x\" { }\n", 1},
        {"}\n", 1},
        {"options { \"a\" int[] { 1 2 } \"b\" string[] { 3 } }", 1},
    };
    for (const auto& c : cases) {
        record(c.text);
        std::string expected = "line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(error_text().rfind(expected, 0), 0u) << c.text << " -> " << error_text();
    }
}

TEST(SceneReader, UnknownKeywordsAndBlocksWarnWithTheirLineAndAreSkipped)
{
    // The sink has to exist before the read, since it collects the warnings issued while it is
    // alive.
    CaptureSink captured;
    // "doohickey" has its brace on the next line, which must still count as its block. The ids 99
    // and 98 sit inside skipped blocks and would appear among the calls if skipping stopped too
    // early.
    const char* text = "object \"a\" {\n"
                       "  frobnicate 1 2 3\n"
                       "  gizmo \"x\" {\n"
                       "    \"nested\" { } deeper { id 99 }\n"
                       "  }\n"
                       "  doohickey\n"
                       "  {\n"
                       "    id 98\n"
                       "  }\n"
                       "  id 7\n"
                       "}\n";
    bool ok = false;
    Lines calls = record(text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(error_text(), "");
    EXPECT_EQ(calls, (Lines{"begin_object \"a\" new", "set_id 7", "end_object"}));
    // One warning is expected for each unknown keyword at the object's own level. What lies inside
    // a skipped block, such as "deeper", adds none. Unknown words are not errors, so the error
    // text stays empty.
    ASSERT_EQ(captured.list("warning").size(), 3u);
    EXPECT_NE(captured.list("warning")[0].find("line 2"), std::string::npos) << captured.list("warning")[0];
    EXPECT_NE(captured.list("warning")[0].find("frobnicate"), std::string::npos);
    EXPECT_NE(captured.list("warning")[1].find("line 3"), std::string::npos) << captured.list("warning")[1];
}

TEST(SceneReader, UnknownShaderTypeIsSkippedWithItsBody)
{
    Recording_builder b;
    // The recorder turns down this shader type, as a builder does when it has no such definition.
    b.refused_types = {"no_such"};
    std::string text = "#define material \"m\" { shader \"no_such\" { \"x\" 1 } id 4 }";
    CaptureSink captured;
    EXPECT_TRUE(tvk_scene_read_memory(&b, text.data(), text.size(), "t"));
    // After a refusal the reader sends no parameters, no end_shader and no set_material_shader,
    // since there is no shader to end or attach. The material itself goes on and still gets its
    // id.
    EXPECT_EQ(b.calls, (Lines{"begin_material \"m\" new", "begin_shader refused \"no_such\"", "set_id 4",
                              "end_material"}));
    EXPECT_EQ(captured.list("warning").size(), 1u);
}

TEST(SceneReader, EndOfInputInsideABlockFailsAndClosesOpenBlocks)
{
    const std::string text = "group \"g\" {\n  object \"o\" {\n    id 5\n    \"v\" int[] { 1 2";
    // Every prefix that ends inside a block must fail; none may crash.
    for (size_t cut = text.find('{') + 1; cut <= text.size(); ++cut) {
        // The flag starts as true so that the check can only pass if the read actually reports
        // failure.
        bool ok = true;
        record(text.substr(0, cut), &ok);
        EXPECT_FALSE(ok) << cut;
    }
    bool ok = true;
    Lines calls = record(text, &ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(error_text().find("line 4"), std::string::npos) << error_text();
    // The unfinished array is dropped whole, so "v" is never set with just part of its values. The
    // open blocks are closed from the innermost outwards.
    EXPECT_EQ(calls, (Lines{"begin_group \"g\" new", "begin_object \"o\" new", "set_id 5", "end_object",
                            "end_group"}));
}

TEST(SceneReader, NestingIsBoundedAndDeepInputDoesNotCrash)
{
    std::string ok_text, deep_text;
    // Exactly 64 levels is the deepest nesting that must pass without an error.
    for (int i = 0; i < 64; ++i)
        ok_text += "group \"g\" { ";
    for (int i = 0; i < 64; ++i)
        ok_text += "} ";
    bool ok = false;
    record(ok_text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(error_text(), "");

    for (int i = 0; i < 100000; ++i)
        deep_text += "group \"g\" { ";
    for (int i = 0; i < 100000; ++i)
        deep_text += "} ";
    // The braces balance, so skipping the levels that are too deep still leads back to the top
    // level and the read succeeds with an error noted.
    Lines calls = record(deep_text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(error_text().find("nested deeper than 64"), std::string::npos) << error_text();
    // Each of the 64 accepted groups gives one begin and one end, 128 calls in total. Nothing from
    // the deeper levels reaches the builder.
    EXPECT_EQ(calls.size(), 2u * 64);

    // Shaders nest through parameter values rather than through blocks, so this path needs its own
    // test. The braces are never closed, hence the read fails at the end of input.
    std::string deep_shaders = "options { ";
    for (int i = 0; i < 100000; ++i)
        deep_shaders += "\"p\" shader \"t\" { ";
    record(deep_shaders, &ok);
    EXPECT_FALSE(ok);
}

TEST(SceneReader, HugeValuesInATinyFileAllocateNothingBig)
{
    // Nothing in the language gives a count: sizes come from the elements present, so a
    // file that claims huge sizes can only fail on its own few bytes.
    const char* texts[] = {
        "options { \"a\" type 2147483647 hex \"00\" }",
        "options { \"a\" type 99999 { 1 2 } }",
        "options { \"a\" int[] { 99999999999999999999 } }",
        "options { \"a\" type -1 1 }",
        "options { \"a\" point[] { 1 2 } }",
        "icon bX",
        "icon bX3",
    };
    for (const char* text : texts) {
        bool ok = false;
        record(text, &ok);
        // Only the presence of an error matters here. The inputs fail for different reasons, such
        // as an integer too large for 64 bits, a point with two numbers, or an icon with half a
        // byte.
        EXPECT_NE(error_text(), "") << text;
    }
}

TEST(SceneReader, StopRequestEndsTheReadAtA64KiBPoll)
{
    std::string text;
    // Each line is five bytes and makes one call, which lets the checks below turn a count of
    // calls into a position in the text.
    while (text.size() < 300 * 1024)
        text += "id 1\n";
    int polls = 0;
    tvkScene_read_options options;
    options.stop_data = &polls;
    // The first poll lets the read go on and the second stops it.
    options.stop_requested = [](void* data) { return ++*static_cast<int*>(data) >= 2; };
    Recording_builder b;
    EXPECT_FALSE(tvk_scene_read_memory(&b, text.data(), text.size(), "t", options));
    // Exactly two polls also means that the callback is not asked again once it has said stop.
    EXPECT_EQ(polls, 2);
    // The bounds are 13107 and 40960 calls, while the full text would give 61440. The read must
    // thus get past the first 64 KiB and stop well before the end.
    EXPECT_GT(b.calls.size(), 64u * 1024 / 5);
    EXPECT_LT(b.calls.size(), 200u * 1024 / 5);
}

TEST(SceneReader, MissingFileFailsWithItsName)
{
    Recording_builder b;
    EXPECT_FALSE(tvk_scene_read_file(&b, "/nonexistent/x.bip"));
    EXPECT_NE(error_text().find("/nonexistent/x.bip"), std::string::npos);
}

TEST(SceneReader, ListsCarryTypedValuesAndShaders)
{
    // List values carry a type but no name. The shader is built as a nested one before its handle
    // is added, just as for a parameter, and float[] arrives as one value of code 32768 + 3.
    Lines calls = record("list \"l\" { int 3 string \"s\" float[] { 1 2 } shader \"t\" { } color 1 2 3 }");
    Lines expected = {"begin_list \"l\"",
                      "add_list_value 6 3",
                      "add_list_value 10 \"s\"",
                      "add_list_value 32771 [2] 1 2",
                      "begin_nested_shader",
                      "begin_shader null \"t\"",
                      "end_shader commit",
                      "end_nested_shader",
                      "add_list_value 11 shader#1",
                      "add_list_value 1 1 2 3",
                      "end_list"};
    EXPECT_EQ(calls, expected);
}

} // namespace
