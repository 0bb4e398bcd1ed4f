// Output naming of final renders: file types per format, frame templates taken as data,
// output paths, titles, pass files and pixel-buffer channels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_sink.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_output_declarations.h"
#include "render_api/tvkRT_output_naming.h"
#include "scene/tvk_scene_api.h"
#include "base/tvk_types.h"

namespace
{

// Records declarations as text lines: "output NAME TYPE DATA", "param NAME VALUE",
// "list NAME", "value TEXT", "pixel_buffer", "end_pixel_buffer".
class Recorder : public tvkScene_api
{
  public:
    // All the overrides append to this one list, so it keeps the order of the calls across
    // outputs, parameters and lists.
    std::vector<std::string> lines;
    void begin_output(const char* name, const char* type, const char* data) override
    {
        lines.push_back(std::string("output ") + name + " " + type + " " + data);
    }
    void end_output() override { lines.push_back("end_output"); }
    void set_parameter(const char* name, int type, const void* value) override
    {
        // For a string, value points to a char pointer and not to the characters. A different type
        // ends the method here, before the cast, and no line is recorded.
        ASSERT_EQ(type, tvkSTRING);
        lines.push_back(std::string("param ") + name + " " + *static_cast<const char* const*>(value));
    }
    void begin_list(const char* name) override { lines.push_back(std::string("list ") + name); }
    void add_list_value(int type, const void* value) override
    {
        ASSERT_EQ(type, tvkSTRING);
        lines.push_back(std::string("value ") + *static_cast<const char* const*>(value));
    }
    void end_list() override { lines.push_back("end_list"); }
    void begin_pixel_buffer() override { lines.push_back("pixel_buffer"); }
    void end_pixel_buffer() override { lines.push_back("end_pixel_buffer"); }

    // Only the output names, in order.
    std::vector<std::string> outputs() const
    {
        std::vector<std::string> out;
        // A line counts only if it starts with "output ", so "end_output" is passed over. The 7
        // dropped characters are the length of that prefix.
        for (const std::string& line : lines)
            if (line.rfind("output ", 0) == 0)
                out.push_back(line.substr(7));
        return out;
    }
};

// Only the size is set. Everything else keeps the defaults of VRender_parm, and each test switches
// on the passes or modes it needs.
VRender_parm record()
{
    VRender_parm parm;
    parm.width = 800;
    parm.height = 600;
    return parm;
}

} // namespace

// Alpha turns rgb into rgba except for jpeg, which stays rgb. Formats without a file type (4, -1
// and 6) return false with empty type and data, yet still give the extension "tif".
TEST(OutputFileType, FormatAndAlphaGiveTypeDataAndExtension)
{
    struct Case {
        int format;
        bool alpha;
        bool has_file;
        const char* type;
        const char* data;
        const char* extension;
    } cases[] = {
        {0, false, true, "jpeg", "rgb", "jpg"},  {0, true, true, "jpeg", "rgb", "jpg"},
        {1, true, true, "tiff8", "rgba", "tif"}, {2, false, true, "exr", "rgb", "exr"},
        {2, true, true, "exr", "rgba", "exr"},   {3, true, true, "tiff", "rgba", "tif"},
        {5, false, true, "png", "rgb", "png"},   {5, true, true, "png", "rgba", "png"},
        {4, false, false, "", "", "tif"},        {-1, true, false, "", "", "tif"},
        {6, false, false, "", "", "tif"},
    };
    for (const Case& c : cases) {
        // Six characters hold the longest string here, "tiff8", with its terminator. The buffers
        // are cleared for every row, so nothing is carried over from the row before.
        char type[6] = {}, data[6] = {}, extension[6] = {};
        EXPECT_EQ(tvkRT_output_file_type(c.format, c.alpha, type, data, extension), c.has_file) << c.format;
        EXPECT_STREQ(type, c.type) << c.format;
        EXPECT_STREQ(data, c.data) << c.format << " alpha " << c.alpha;
        EXPECT_STREQ(extension, c.extension) << c.format;
    }
}

// A template may hold at most one %d, with flags or a modest width, and any number of %%.
// Everything else comes back unchanged with the literal mark set, because printf would read
// arguments nobody passed for a second %d or a %s, and %n would write to memory. A template with
// no number at all is still valid and is not marked.
TEST(FrameTemplate, OneIntegerAndPercentSignsOnly)
{
    struct Case {
        const char* pattern;
        int number;
        const char* expected;
        bool literal;
    } cases[] = {
        {"frame.%d.jpg", 3, "frame.3.jpg", false},
        {"f_%04d.png", 7, "f_0007.png", false},
        {"f_%-3d|.png", 7, "f_7  |.png", false},
        {"f_%+d.png", 7, "f_+7.png", false},
        {"100%%_%d.png", 12, "100%_12.png", false},
        {"plain.png", 5, "plain.png", false},
        {"50%%.png", 5, "50%.png", false},
        {"neg%d", -1, "neg-1", false},
        {"%s.png", 3, "%s.png", true},
        {"%n%d", 3, "%n%d", true},
        {"%d_%d.png", 3, "%d_%d.png", true},
        {"%x.png", 3, "%x.png", true},
        {"%.3d.png", 3, "%.3d.png", true},
        {"%999999d.png", 3, "%999999d.png", true},
        {"%ld.png", 3, "%ld.png", true},
        {"end%", 3, "end%", true},
        {"[%5d]", 42, "[   42]", false},
    };
    for (const Case& c : cases) {
        CaptureSink sink;
        // Starts as the opposite of the expected value, so a call that never writes the mark fails
        // the check.
        bool literal = !c.literal;
        const std::string got = tvkRT_format_frame_name(c.pattern, c.number, true, &literal);
        EXPECT_EQ(got, c.expected) << c.pattern;
        EXPECT_EQ(literal, c.literal) << c.pattern;
        const std::string warnings = sink.texts("warning");
        // Works in both directions: a refused pattern must be named in a warning, and an accepted
        // one must not be.
        EXPECT_EQ(warnings.find(c.pattern) != std::string::npos, c.literal) << c.pattern << ": " << warnings;
    }
}

TEST(OutputPath, FolderJoinsWithOneSlash)
{
    VRender_parm parm = record();
    // The first two cases differ only in the trailing slash and must give the same path, so a
    // slash is added only when the folder lacks one.
    parm.render_folder = "/out";
    parm.file_name = "car.0001.png";
    EXPECT_EQ(tvkRT_output_path(parm), "/out/car.0001.png");
    parm.render_folder = "/out/";
    EXPECT_EQ(tvkRT_output_path(parm), "/out/car.0001.png");
    parm.render_folder.clear();
    EXPECT_EQ(tvkRT_output_path(parm), "car.0001.png") << "no folder never means the root folder";
    parm.render_folder = "/out";
    // In an animation the name comes from frame_files, and the file_name set above is ignored.
    // Only the call that is given a frame fills in the number: %03d with 12 gives 012.
    parm.animation_rendering = true;
    parm.frame_files = "f_%03d.jpg";
    EXPECT_EQ(tvkRT_output_path(parm), "/out/f_%03d.jpg") << "the template itself until a frame renders";
    EXPECT_EQ(tvkRT_frame_output_path(parm, 12), "/out/f_012.jpg");
}

// The title is the file name without folder and last extension, so "car.v2.png" keeps "car.v2",
// and the leading dot of ".hidden" does not start an extension. In an animation a trailing ".%d"
// is dropped ("frame.%d.jpg" gives "frame"), while a number joined in another way is filled in
// ("car_%d.jpg" gives "car_3").
TEST(ImageTitle, StillsFramesAndJobs)
{
    struct Case {
        const char* path;
        bool animation;
        bool job;
        int frame;
        const char* expected;
    } cases[] = {
        {"/out/car.jpg", false, false, -1, "car"},
        {"/x/my.renders/car.v2.png", false, false, -1, "car.v2"},
        {"/out/frame.%d.jpg", true, false, 3, "frame (Animation frame 3 / 10)"},
        {"/out/car_%d.jpg", true, false, 3, "car_3 (Animation frame 3 / 10)"},
        {"/out/f_%04d.png", true, false, 3, "f_0003 (Animation frame 3 / 10)"},
        {"/out/100%%_%d.png", true, false, 3, "100%_3 (Animation frame 3 / 10)"},
        {"/out/frame.%d.jpg", true, true, 3, "frame (Animation frame %d / 10)"},
        {"/out/%s.png", true, false, 3, "%s (Animation frame 3 / 10)"},
        {"/out/%d_%d.png", true, false, 3, "%d_%d (Animation frame 3 / 10)"},
        {"/out/.hidden", false, false, -1, ".hidden"},
        {"/out/noext", false, false, -1, "noext"},
        {"plain.png", false, false, -1, "plain"},
    };
    for (const Case& c : cases) {
        CaptureSink sink;
        VRender_parm parm = record();
        parm.animation_rendering = c.animation;
        // For a job the suffix keeps "%d" in place of the frame number, even though frame 3 is
        // passed in.
        parm.standalone = c.job;
        EXPECT_EQ(tvkRT_image_title(c.path, parm, c.frame, 10), c.expected) << c.path;
    }
    // Adding to the queue has the same effect on the title as a standalone job: frame 4 is passed,
    // but "%d" stays.
    VRender_parm queued = record();
    queued.animation_rendering = true;
    queued.add_to_queue = true;
    EXPECT_EQ(tvkRT_image_title("/o/frame.%d.jpg", queued, 4, 9), "frame (Animation frame %d / 9)");
}

TEST(ImageTitle, LiteralTemplateWarns)
{
    CaptureSink sink;
    VRender_parm parm = record();
    parm.animation_rendering = true;
    // The refused template is kept character for character, and only the suffix gets the frame
    // number.
    EXPECT_EQ(tvkRT_image_title("/out/%n%d", parm, 3, 10), "%n%d (Animation frame 3 / 10)");
    EXPECT_NE(sink.texts("warning").find("%n%d"), std::string::npos);
}

// The suffix goes where the image's extension was, or at the end if it has none. The dot in the
// folder "my.renders" must not be taken for an extension, or the passes would be written outside
// that folder.
TEST(PassOutputs, NamesBesideTheImage)
{
    struct Case {
        const char* image;
        std::vector<std::string> expected;
    } cases[] = {
        {"/out/car.png",
         {"/out/car_depth.exr exr z", "/out/car_normals.exr exr n", "/out/car_clown.png png f1-3"}},
        {"/x/my.renders/car",
         {"/x/my.renders/car_depth.exr exr z", "/x/my.renders/car_normals.exr exr n",
          "/x/my.renders/car_clown.png png f1-3"}},
        {"/out/noext",
         {"/out/noext_depth.exr exr z", "/out/noext_normals.exr exr n", "/out/noext_clown.png png f1-3"}},
    };
    for (const Case& c : cases) {
        VRender_parm parm = record();
        parm.pass_depth = parm.pass_normals = parm.pass_clown = true;
        Recorder recorder;
        tvkRT_declare_pass_outputs(&recorder, c.image, parm, {});
        EXPECT_EQ(recorder.outputs(), c.expected) << c.image;
        // Each pass is ended before the next one begins.
        ASSERT_EQ(recorder.lines.size(), 6u);
        // Three passes give six lines, an output and its end in turn, so the ends stand at places
        // 1, 3 and 5.
        for (size_t i = 1; i < recorder.lines.size(); i += 2)
            EXPECT_EQ(recorder.lines[i], "end_output");
    }
}

TEST(PassOutputs, RenderLayersTakeChannelsInOrder)
{
    tvkRT_layer_set layers;
    // The names try the file naming: "../a/b" must lose its dots and slashes so that the file
    // stays beside the image, and 130 letters are cut to 120. There are four names for five active
    // flags, so the last layer is called "layer4" after its index.
    layers.names = {"Body", "Glass", "../a/b", std::string(130, 'L')};
    layers.active = {true, false, true, true, true};
    struct Case {
        bool clown;
        std::vector<std::string> expected_files;
        // The list has an entry for every layer, and the inactive "Glass" leaves an empty one, so
        // that a layer's index is also its place in the list. Each active layer takes four
        // channels, starting at f1, or at f4 when clown already holds f1-3: the third layer gets
        // f5-8 or f8-11.
        std::vector<std::string> expected_list;
    } cases[] = {
        {false,
         {"/o/car_Body.png png f1-4", "/o/car___a_b.png png f5-8",
          "/o/car_" + std::string(120, 'L') + ".png png f9-12", "/o/car_layer4.png png f13-16"},
         {"f1-4", "", "f5-8", "f9-12", "f13-16"}},
        {true,
         {"/o/car_clown.png png f1-3", "/o/car_Body.png png f4-7", "/o/car___a_b.png png f8-11",
          "/o/car_" + std::string(120, 'L') + ".png png f12-15", "/o/car_layer4.png png f16-19"},
         {"f4-7", "", "f8-11", "f12-15", "f16-19"}},
    };
    for (const Case& c : cases) {
        VRender_parm parm = record();
        parm.pass_clown = c.clown;
        parm.pass_render_layers = true;
        Recorder files;
        tvkRT_declare_pass_outputs(&files, "/o/car.png", parm, layers);
        EXPECT_EQ(files.outputs(), c.expected_files) << "clown " << c.clown;

        // The files and the pixel buffer are declared by separate calls that must number the
        // channels alike. If they differed, a layer's file would read channels that belong to
        // another layer.
        Recorder buffer;
        EXPECT_TRUE(tvkRT_declare_pixel_buffer(&buffer, parm, layers));
        std::vector<std::string> expected = {"pixel_buffer"};
        if (c.clown)
            expected.push_back("param clown_material f1-3");
        expected.push_back("list render_layers");
        for (const std::string& value : c.expected_list)
            expected.push_back("value " + value);
        expected.push_back("end_list");
        expected.push_back("end_pixel_buffer");
        EXPECT_EQ(buffer.lines, expected) << "clown " << c.clown;
    }
}

TEST(PassOutputs, PixelBufferOnlyForClownOrLayers)
{
    VRender_parm parm = record();
    // Depth and normals are written from z and n and use no f channels, so they need no pixel
    // buffer: the call returns false and declares nothing.
    parm.pass_depth = parm.pass_normals = true;
    Recorder none;
    EXPECT_FALSE(tvkRT_declare_pixel_buffer(&none, parm, {}));
    EXPECT_TRUE(none.lines.empty());

    // Layer pass without layers in the scene: the block, but no list.
    parm.pass_render_layers = true;
    Recorder empty;
    EXPECT_TRUE(tvkRT_declare_pixel_buffer(&empty, parm, {}));
    EXPECT_EQ(empty.lines, (std::vector<std::string>{"pixel_buffer", "end_pixel_buffer"}));
}
