// The text writer: what it writes reads back into the same builder calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "language/tvk_scene_reader.h"
#include "language/tvk_scene_writer.h"
#include "recording_builder.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene_api.h"

namespace
{

using Lines = std::vector<std::string>;

// Runs `write` against a writer on a memory stream and returns the text.
template <class Write> std::string written(Write write, bool full_precision = true)
{
    // open_memstream allocates the buffer and updates both variables on a flush or close, so
    // neither may be read while the stream is still open.
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    tvkScene_api* w = tvk_scene_api_file(f);
    // Most tests compare values after a round trip, so full precision is the default here. Tests
    // of the short number format pass false.
    if (full_precision)
        w->set_option(26, -1);
    write(*w);
    // The state must be asked for before the writer is freed. Freeing the writer leaves the stream
    // open, so the stream is closed separately, and after the writer.
    EXPECT_TRUE(tvk_scene_api_file_ok(w));
    tvk_scene_api_file_free(w);
    std::fclose(f);
    // The string is copied using the reported size, and then the buffer, which belongs to the
    // caller, is released.
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

// A file that cannot be opened gives an empty string, so callers have to check for that
// themselves.
std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every parameter type code, arrays of each, nested, sub and named shaders, lists and
// names that need escaping.
const char* every_type_text = R"(//---tarvik:tsk:7---
icon bX3089504e470d0a1a0a
module "tvkrtopt.so" {
  "tvk_paths" string[] { "/a b" "c\x22d" "e\x23f" "" }
  "material_mapping" string[] { }
  "render_layers" int[] { 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 }
}
image { "width" int 800 "gamma" float 2.2 "region" region 0 0 399 -299 }
options { "trace level" int 6 "texture scale" float 0.1 }
camera "cam \"1\"" {
  "position" vector 0.1 1.5 -6.000000000000001
  "window" window -1 1 -0.75 0.75
  "lens" shader "rtrt_dof_effect" { "focus" float 3.3333333 }
  transform 1 0 0 0  0 1 0 0  0 0 1 0  0.25 0 1e-300 1
}
#define shader "flakes" "texture_rgb" { "texture" string "fl#akes.png" "transform_obj_to_uv" matrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 }
group "Ünïcode ✓ #1" {
  id 4100
  flags 0xffffffff
  object "Body" ref {
    id 4096
    geometry "triangles" {
      "vertices" point[] { -1 0 -1  -1 0 1  1 0 1  1 0 -1  0 0 0  1 1 1  2 2 2  3 3 3  4 4 4 }
      "triangles" int[] { 0 1 2  2 3 0 }
      "uv" float[] { 0.5 0.25 }
      "frames" vector[] { 1 2 3 }
      "m" matrix[] { 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 }
      "w" window[] { 1 2 3 4 }
      "r" region[] { 1 2 3 4 }
      "b" bool[] { 0 1 }
      "c" color[] { 0.1 0.2 0.3 }
    }
    #define material "Car \"Paint\" #2" {
      icon bX3089
      shader "tvk_composite" "comp" {
        "shaders" shader[] { shader "tvk_plastic" { "diffuse" color 0.8 0.1 0.1 } shader use "flakes" }
        "opacity_map" int -7
        "raw" raw2 hex ""
        "odd" type 19 hex ""
        "enabled" bool 1
        "nothing" shader[] { }
      }
      shader slot 3 "tvk_diffuse" { sub "diffuse" shader "texture_rgb" { "scale_u" float -1 } }
      id 12
    }
    material "Shared"
    animation "turntable" "Turntable 1" { "degrees" float 360 "ease" int 0 "timeline_folder" string "A/B" }
    transform 1 0 0 0 0 1 0 0 0 0 1 0 nan inf -inf 1
    instance_transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
  }
  light "Lamp" { shader "tvk_point_light" { "power" float 100 } }
  instance "copy" { use 4096 transform 2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1 }
  item "mat item" { "marked" bool 1 flags 0x20 #define material "M2" { id 13 } }
  group_transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
  group_local_transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
  group_texture_transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
}
list "passes" { int 1 string "depth" shader "tvk_constant" { } float[] { 1 2 } }
attribute "link_application" "cad\\x"
progress "Receiving \"x\"" 0.75
output "/tmp/out.png" "png" "rgba" { "quality" int 90 }
output "title" "qtgui" "rgb" { }
pixel_buffer { "channels" int 3 }
)";

TEST(SceneWriter, EveryTypeCodeAndStructureSurvivesWriteAndRead)
{
    bool ok = false;
    Lines first = record(every_type_text, &ok);
    // The source text must read without any error first. Otherwise both passes could lose the same
    // statement and still compare equal.
    ASSERT_TRUE(ok);
    ASSERT_EQ(tvk_error_get(), nullptr) << tvk_error_get();
    std::string text = write_through(every_type_text);
    Lines second = record(text, &ok);
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(tvk_error_get(), nullptr) << tvk_error_get();
    // The builder calls are compared rather than the texts, because spacing, number spelling and
    // comments of the input need not survive. The written text is printed on failure to show what
    // was lost.
    EXPECT_EQ(first, second) << text;
    // Writing what we wrote gives the same text: the form is stable.
    EXPECT_EQ(write_through(text), text);
}

TEST(SceneWriter, FixturesSurviveWriteAndRead)
{
    for (const char* name : {"box.bip", "startup.bip", "preview.bip", "lib.mtl"}) {
        std::string path = std::string(VISTREL_TEST_DATA) + "/" + name;
        std::string original = file_text(path);
        // A missing fixture would otherwise read as empty text, give no calls on either side and
        // pass.
        ASSERT_FALSE(original.empty()) << path;
        bool ok = false;
        Lines first = record(original, &ok);
        ASSERT_TRUE(ok) << name;
        ASSERT_EQ(tvk_error_get(), nullptr) << name << ": " << tvk_error_get();
        Lines second = record(write_through(original), &ok);
        EXPECT_TRUE(ok) << name;
        EXPECT_EQ(first, second) << name;
    }
}

TEST(SceneWriter, NamesAreEscapedSoLineToolsNeverSeeQuotesOrHashes)
{
    std::string text = written([](tvkScene_api& w) {
        w.begin_material("a \"b\" #c", true);
        // A string parameter is passed as the address of the char pointer, not as the pointer
        // itself.
        const char* value = "x\"y";
        w.set_parameter("p#", tvkSTRING, &value);
        w.end_material();
    });
    // Quotes and hashes become two-digit hex escapes in block names, parameter names and string
    // values alike. In \x23c only the 23 belongs to the escape, which matches how the reader takes
    // it.
    EXPECT_EQ(text, "#define material \"a \\x22b\\x22 \\x23c\" {\n"
                    "  \"p\\x23\" string \"x\\x22y\"\n"
                    "}\n");
}

TEST(SceneWriter, WritesOneStatementPerLineWithIndentation)
{
    std::string text = written(
        [](tvkScene_api& w) {
            // The second argument tells a definition from a reference: true writes a plain group,
            // false adds "ref" to the object, and for a material true writes "#define".
            w.begin_group("g", true);
            w.set_flags(0x201);
            w.begin_object("o", false);
            float color[3] = {0.5f, 1.0f / 3.0f, 0};
            // The shader is finished before the material begins, yet its text belongs inside the
            // material. The writer has to hold it back until set_material_shader places it.
            w.begin_shader(nullptr, "tvk_plastic");
            w.set_parameter("specular", tvkCOLOR, color);
            w.end_shader(true);
            // The handle is fetched after end_shader, once the shader is complete, and is what
            // ties the held text to the slot below.
            tvkShader* shader = w.last_shader();
            w.begin_material("m", true);
            w.set_material_shader(0, shader);
            w.set_id(12);
            w.end_material();
            w.end_object();
            w.end_group();
        },
        false);
    // Slot 0 is the default and is not spelled out. Flags are written in hex, and with short
    // precision 1/3 comes out with six digits.
    EXPECT_EQ(text, "group \"g\" {\n"
                    "  flags 0x201\n"
                    "  object \"o\" ref {\n"
                    "    #define material \"m\" {\n"
                    "      shader \"tvk_plastic\" {\n"
                    "        \"specular\" color 0.5 0.333333 0\n"
                    "      }\n"
                    "      id 12\n"
                    "    }\n"
                    "  }\n"
                    "}\n");
}

TEST(SceneWriter, FullPrecisionOnlyAfterOption26)
{
    double m[16] = {1.0 / 3.0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    auto write = [&](tvkScene_api& w) { w.transform(m); };
    // The zeros in the search text matter: 0.333333 alone would also match the start of the long
    // form.
    EXPECT_NE(written(write, false).find("transform 0.333333 0 0 0"), std::string::npos);
    // Seventeen significant digits are enough to get exactly the same double back when the text is
    // read.
    EXPECT_NE(written(write, true).find("transform 0.33333333333333331 0 0 0"), std::string::npos);
}

TEST(SceneWriter, IconLineStandsAloneAtColumnZeroAndHugeIconsAreLeftOut)
{
    std::vector<unsigned char> small = {'0', 0x89, 'P', 'N', 'G'};
    std::string text = written([&](tvkScene_api& w) {
        w.begin_material("m", true);
        w.icon(small.data(), static_cast<int>(small.size()));
        w.end_material();
    });
    // The icon ignores the indentation of the block around it. Each byte becomes two hex digits
    // after bX, so the leading character '0' is written as 30.
    EXPECT_EQ(text, "#define material \"m\" {\nicon bX3089504e47\n}\n");

    // The two sizes sit on either side of the limit: 255000 bytes are still written, and one more
    // drops the whole line instead of shortening it.
    std::vector<unsigned char> huge(255001, 'x');
    std::vector<unsigned char> limit(255000, 'x');
    EXPECT_EQ(written([&](tvkScene_api& w) { w.icon(huge.data(), static_cast<int>(huge.size())); }), "");
    // The length is 7 for "icon bX", two digits per byte and one newline, so 7 + 510000 + 1 =
    // 510008.
    EXPECT_EQ(written([&](tvkScene_api& w) { w.icon(limit.data(), static_cast<int>(limit.size())); }).size(),
              7 + 2 * limit.size() + 1);
}

TEST(SceneWriter, UnsetStringsAndForeignShaderHandlesAreLeftOut)
{
    std::string text = written([](tvkScene_api& w) {
        const char* none = nullptr;
        w.begin_raytrace_options();
        // The address passed is valid, but the string pointer it leads to is null. The writer
        // leaves out the parameter instead of writing an empty string.
        w.set_parameter("unset", tvkSTRING, &none);
        // This handle did not come from the writer, so there is no shader text behind it to write.
        tvkShader* foreign = Recording_builder::handle(99);
        w.set_parameter("s", tvkSHADER, &foreign);
        w.end_raytrace_options();
    });
    EXPECT_EQ(text, "options {\n}\n");
}

TEST(SceneWriter, ReportsAFailingStream)
{
    // On Linux this device accepts being opened but fails each write as if the disk were full.
    FILE* f = std::fopen("/dev/full", "w");
    if (!f)
        GTEST_SKIP() << "/dev/full not available";
    // Without buffering the failure shows at the write itself. With a buffer this short text would
    // reach the device only at fclose, after the check.
    std::setvbuf(f, nullptr, _IONBF, 0);
    tvkScene_api* w = tvk_scene_api_file(f);
    w->begin_group("g", true);
    w->end_group();
    EXPECT_FALSE(tvk_scene_api_file_ok(w));
    tvk_scene_api_file_free(w);
    std::fclose(f);
}

} // namespace
