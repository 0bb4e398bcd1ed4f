// Material files: header versions, icon placement and splitting at "#define material".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "language/tvk_material_file.h"
#include "language/tvk_scene_header.h"
#include "language/tvk_scene_writer.h"
#include "capture_sink.h"
#include "recording_builder.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene_api.h"

namespace
{

// Writes a material file the way the render front end does: header, file icon below
// version 4, then per material its block with its own icon from version 4 on.
std::string write_material_file(int version, const std::vector<std::string>& names)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    tvkScene_api* w = tvk_scene_api_file(f);
    // The call returns the version it really wrote, and the icon placement below must follow that
    // one: a request for 0 produces a version 4 header.
    version = tvk_material_file_header_write(w, version, "Vistrel [64 bit] v5.0.80");
    w->set_option(26, -1);
    const unsigned char icon[] = {'0', 0x89, 'P'};
    if (version < 4)
        w->icon(icon, 3);
    int id = 10;
    for (const auto& name : names) {
        w->begin_material(name.c_str(), true);
        if (version >= 4)
            w->icon(icon, 3);
        w->begin_shader(nullptr, "tvk_plastic");
        float diffuse[3] = {0.8f, 0.1f, 0.1f};
        w->set_parameter("diffuse", tvkCOLOR, diffuse);
        w->end_shader(true);
        w->set_material_shader(0, w->last_shader());
        w->set_id(id++);
        w->end_material();
    }
    // The order matters. The writer goes first while its stream is still open, then fclose()
    // brings buffer and size up to date, and only then may the text be copied and the buffer
    // freed.
    tvk_scene_api_file_free(w);
    std::fclose(f);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

TEST(MaterialFile, VersionFromTheFirstLine)
{
    struct Case {
        const char* head;
        int version;
    };
    // Versions 0 and 1 both read as 1, and 2 to 4 as themselves. A complete header with a higher
    // number gives -1, and 33 shows that the whole number counts, not just its first digit. A
    // header that is cut off, or that belongs to a scene file, gives 0.
    const Case cases[] = {
        {"//--tvk:mat:0--\n// x", 1},   {"//--tvk:mat:1--\n// x", 1}, {"//--tvk:mat:2--\n// x", 2},
        {"//--tvk:mat:3--\n// x", 3},   {"//--tvk:mat:4--\n// x", 4}, {"//--tvk:mat:5--\n// x", -1},
        {"//--tvk:mat:33--\n// x", -1}, {"//--tvk:mat:3-", 0},        {"//---tarvik:tsk:7---\n", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvk_material_text_version(c.head, std::string(c.head).size()), c.version) << c.head;
}

TEST(MaterialFile, BadHeadersWarnAndReadNothing)
{
    struct Case {
        std::string text;
        std::string warning;
    };
    const Case cases[] = {
        {"//--tvk:mat:5--\n#define material \"a\" { }\n", "Unsupported version in material file \"lib\"\n"},
        {"//--tvk:mat:3-", "\"lib\" is not a material file\n"},
        {"//---tarvik:tsk:7---\nid 1\n", "\"lib\" is not a material file\n"},
    };
    for (const auto& c : cases) {
        CaptureSink captured;
        Recording_builder b;
        int version = 0;
        EXPECT_FALSE(tvk_material_file_read_memory(&b, c.text.data(), c.text.size(), "lib", &version));
        // The header is judged before anything reaches the builder, so even the first case, with a
        // material block after its header, produces no calls.
        EXPECT_TRUE(b.calls.empty());
        EXPECT_EQ(captured.list("warning"), std::vector<std::string>{c.warning});
    }
}

TEST(MaterialFile, WriterVersionsAndIconPlacement)
{
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "begins with". The icon bytes '0', 0x89, 'P' appear as the hex digits 308950.
    std::string v0 = write_material_file(0, {"A"});
    EXPECT_EQ(v0.rfind("//--tvk:mat:4--\n// Vistrel material file - Vistrel [64 bit] v5.0.80\n#define "
                       "material \"A\" {\nicon bX308950\n",
                       0),
              0u)
        << v0;
    std::string v3 = write_material_file(3, {"A", "B"});
    EXPECT_EQ(v3.rfind("//--tvk:mat:3--\n// Vistrel material file - Vistrel [64 bit] v5.0.80\nicon "
                       "bX308950\n#define material \"A\" {\n",
                       0),
              0u)
        << v3;
    EXPECT_EQ(v3.find("icon", v3.find("icon bX") + 1), std::string::npos); // one icon for the whole file

    for (const std::string& text : {v0, v3}) {
        Recording_builder b;
        int version = 0;
        EXPECT_TRUE(tvk_material_file_read_memory(&b, text.data(), text.size(), "lib", &version));
        EXPECT_EQ(version, text == v0 ? 4 : 3);
        EXPECT_EQ(std::count(b.calls.begin(), b.calls.end(), "icon 3 308950"), 1);
        // A version 3 file delivers its icon as the very first call, while in version 4
        // begin_material comes before it.
        EXPECT_EQ(b.calls[text == v0 ? 1 : 0], "icon 3 308950"); // inside the block from version 4 on
    }
}

TEST(MaterialFile, SplittingAtDefineMaterialWorksOnWhatWeWrite)
{
    // Each name threatens the splitter in its own way: quotes that could end the name early, the
    // separator text itself inside a name, bytes beyond ASCII, and blanks that must not be
    // trimmed.
    std::vector<std::string> names = {"Plain", "Quote \"q\" inside", "Hash #1 and #define material x",
                                      "Ünïcode ✓", "  spaces  "};
    std::string text = write_material_file(3, names);
    std::string head;
    // Everything before the first material goes into head, here the version 3 header with the file
    // icon.
    std::vector<tvkMaterial_file_part> parts = tvk_material_file_split(text, &head);
    ASSERT_EQ(parts.size(), names.size()) << text;
    EXPECT_EQ(head.rfind("//--tvk:mat:3--\n", 0), 0u);
    for (size_t i = 0; i < names.size(); ++i) {
        // The splitter takes the text between the first two quotes: escaped, never cut short.
        std::string escaped = names[i];
        // Each replacement is four characters long, so the search resumes behind it. "Hash #1"
        // becomes "Hash \x231", for example.
        for (size_t p = 0; (p = escaped.find_first_of("\"#", p)) != std::string::npos; p += 4)
            escaped.replace(p, 1, escaped[p] == '"' ? "\\x22" : "\\x23");
        EXPECT_EQ(parts[i].name, escaped);
        // Every part with the file's head is a material file on its own with that material.
        std::string single = head + parts[i].text;
        Recording_builder b;
        int version = 0;
        ASSERT_TRUE(tvk_material_file_read_memory(&b, single.data(), single.size(), "part", &version));
        ASSERT_GE(b.calls.size(), 2u);
        // The icon from the head is call 0, so the material is call 1. The reader has turned the
        // escapes back, so the original name is expected here, not the escaped one.
        EXPECT_EQ(b.calls[1], "begin_material \"" + names[i] + "\" new");
    }
}

TEST(MaterialFile, LibraryFixtureReads)
{
    Recording_builder b;
    int version = 0;
    ASSERT_TRUE(tvk_material_file_read(&b, VISTREL_TEST_DATA "/lib.mtl", &version));
    EXPECT_EQ(version, 3);
    int materials = 0;
    for (const auto& c : b.calls)
        materials += c.rfind("begin_material", 0) == 0;
    EXPECT_EQ(materials, 2);
    // The sink is created only after the good read, so the one warning counted below belongs to
    // the missing file.
    CaptureSink captured;
    EXPECT_FALSE(tvk_material_file_read(&b, VISTREL_TEST_DATA "/no_such.mtl", &version));
    EXPECT_EQ(captured.list("warning").size(), 1u);
}

} // namespace
