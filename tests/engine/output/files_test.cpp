// File and texture outputs: what a render declares is what lands on disk, with the
// declared file type, channels, values and orientation, under the name exactly as given.
#include <gtest/gtest.h>

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_cache.h"
#include "image/tvk_image_read.h"
#include "output/tvk_channel_layout.h"
#include "output/tvk_image_block.h"
#include "output/tvk_output.h"
#include "output_test_support.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{
// Width and height differ, so swapped dimensions or a wrong row stride give wrong values instead
// of passing unnoticed.
constexpr int W = 4, H = 3;

// Frame whose colour is red on the top row and blue below, alpha 0.5, depth 2 + x,
// normal (x, y, 1) and pixel-buffer channel k = 0.1 × k (k from 1).
std::vector<float> make_frame(const tvkOptions& o)
{
    // The layout depends on the options, and tvk_output_init fills those in from the declared
    // outputs. Frames meant for an output are therefore built after init. A negative position
    // means that the pixel does not carry that channel.
    const tvkChannel_layout l = tvk_output_channel_layout(o);
    // One block of memory holds the tvkImage_frame header, its size counted in floats, followed by
    // W × H pixels of l.count floats. Everything starts at zero, so green stays 0 without being
    // set.
    std::vector<float> frame(sizeof(tvkImage_frame) / sizeof(float) + size_t(W * H * l.count), 0.0f);
    auto* header = reinterpret_cast<tvkImage_frame*>(frame.data());
    header->zero = 0;
    header->width = W;
    header->height = H;
    float* p = header->pixels();
    // Row 0 is the top of the picture. The pointer moves on by l.count per pixel, so the rows
    // follow each other without gaps.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x, p += l.count) {
            p[0] = y == 0 ? 1.0f : 0.0f;
            p[2] = y == 0 ? 0.0f : 1.0f;
            if (l.alpha >= 0)
                p[l.alpha] = 0.5f;
            if (l.depth >= 0)
                p[l.depth] = 2.0f + float(x);
            if (l.normal >= 0) {
                p[l.normal] = float(x);
                p[l.normal + 1] = float(y);
                p[l.normal + 2] = 1.0f;
            }
            // The pixel-buffer channels take up the rest of the pixel, from l.extra to its end.
            // Counting starts at 1 in the declarations but at 0 here: k = 0 is channel f1 with
            // 0.1.
            for (int k = 0; l.extra >= 0 && l.extra + k < l.count; ++k)
                p[l.extra + k] = 0.1f * float(k + 1);
        }
    return frame;
}

// A view of the vector's memory, not a copy; the vector has to stay alive while the frame is in
// use.
const tvkImage_frame* as_frame(const std::vector<float>& f)
{
    return reinterpret_cast<const tvkImage_frame*>(f.data());
}

// One EXR channel, top row first.
std::vector<float> exr_channel(const std::string& path, const char* name, std::vector<std::string>* names)
{
    Imf::InputFile file(path.c_str());
    // The data window's corners are inclusive, hence the + 1: columns 0 to 3 make a width of 4.
    const Imath::Box2i dw = file.header().dataWindow();
    const int w = dw.max.x - dw.min.x + 1, h = dw.max.y - dw.min.y + 1;
    // Names are appended, so a caller that reuses its list has to clear it first. Passing null
    // skips the listing.
    if (names)
        for (auto it = file.header().channels().begin(); it != file.header().channels().end(); ++it)
            names->push_back(it.name());
    std::vector<float> out(size_t(w) * size_t(h));
    Imf::FrameBuffer fb;
    // OpenEXR finds a pixel at base + x × 4 + y × w × 4 using window coordinates. The base is
    // moved back by the window's origin so that its first pixel lands on out[0]. A channel missing
    // from the file is filled with zeros instead of failing, which is why tests check the names
    // too.
    fb.insert(name,
              Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(out.data()) - (dw.min.x + dw.min.y * w) * 4, 4,
                         size_t(w) * 4));
    file.setFrameBuffer(fb);
    file.readPixels(dw.min.y, dw.max.y);
    return out;
}

// Each test gets its own small scene and scratch folder, so a listing of that folder shows exactly
// what the test wrote.
class File_outputs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s.options().width = W;
        s.options().height = H;
        // Gamma 1 keeps colours as rendered, so they can be compared with the frame's values
        // directly.
        s.options().gamma = 1.0f;
        s.options().output_flags = 0x4;
    }
    // Declares, renders the test frame and saves.
    bool render(const std::vector<std::pair<std::string, std::pair<const char*, const char*>>>& outputs)
    {
        // Each entry is a file name with its pair of type and data. A refused declaration ends the
        // call before anything is opened.
        for (const auto& [name, td] : outputs)
            if (!tvk_output_declare(s.scene(), name.c_str(), td.first, td.second))
                return false;
        if (!tvk_output_init(s.scene()))
            return false;
        // Built after init, because only then do the options say which channels a pixel holds.
        const std::vector<float> frame = make_frame(s.options());
        // The whole picture is delivered as a single block.
        tvk_output_block(s.scene(), as_frame(frame));
        // The result is kept until the outputs are closed, so a failed save still reaches
        // tvk_output_exit.
        const bool saved = tvk_output_save_images(s.scene());
        tvk_output_exit(s.scene());
        return saved;
    }
    Test_scene s;
    Scratch_dir dir;
};

TEST_F(File_outputs, EachTypeAndDataReadsBackWithItsChannelsTopRowFirst)
{
    // The last two columns are what reading back must give. JPEG yields 3 channels even for
    // "rgba", as it has no alpha, and "tiff8" stores bytes where "tiff" stores floats.
    struct Case {
        const char* type;
        const char* data;
        const char* file;
        int channels, pixel_type;
    } cases[] = {
        {"jpeg", "rgb", "a.jpg", 3, tvkPIXEL_BYTE},  {"jpeg", "rgba", "b.jpg", 3, tvkPIXEL_BYTE},
        {"png", "rgb", "a.png", 3, tvkPIXEL_BYTE},   {"png", "rgba", "b.png", 4, tvkPIXEL_BYTE},
        {"tiff8", "rgb", "a.tif", 3, tvkPIXEL_BYTE}, {"tiff8", "rgba", "b.tif", 4, tvkPIXEL_BYTE},
        {"tiff", "rgb", "c.tif", 3, tvkPIXEL_FLOAT}, {"tiff", "rgba", "d.tif", 4, tvkPIXEL_FLOAT},
        {"exr", "rgba", "a.exr", 4, tvkPIXEL_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.data);
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(render({{path, {c.type, c.data}}}));
        auto image = tvk_image_read(path.c_str());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, W);
        EXPECT_EQ(image->height, H);
        EXPECT_EQ(image->channels, c.channels);
        EXPECT_EQ(image->pixel_type, c.pixel_type);
        // Converting to float lets byte and float files share the same checks, with 255 read as 1.
        auto f = tvk_image_to_float(*image);
        const float* rows = static_cast<const float*>(f->data);
        // Engine images are bottom row first: the picture's top row (red) is stored last.
        const float* top = rows + size_t(H - 1) * W * size_t(c.channels);
        // Memory starts with the bottom row. For 3 channels the top row begins (3 - 1) × 4 × 3 =
        // 24 floats later.
        const float* bottom = rows;
        // JPEG shares colour between neighbouring rows: only the order of values holds there.
        const bool lossy = std::string(c.type) == "jpeg";
        // Red belongs to the top and blue to the bottom, so a picture written upside down fails
        // both comparisons.
        EXPECT_GT(top[0], bottom[0] + 0.1f);
        EXPECT_GT(bottom[2], top[2] + 0.1f);
        if (!lossy) {
            EXPECT_NEAR(top[0], 1.0f, 0.01f);
            EXPECT_NEAR(bottom[2], 1.0f, 0.01f);
        }
        if (c.channels == 4) {
            // Half of 255 cannot be stored exactly in a byte; 128 reads back as 0.502, within the
            // tolerance of 0.01.
            EXPECT_NEAR(top[3], 0.5f, 0.01f);
        }
    }
}

TEST_F(File_outputs, PassesWriteDepthNormalsAndPixelBufferChannels)
{
    const std::string depth = dir.file("car_depth.exr"), normals = dir.file("car_normals.exr");
    const std::string clown = dir.file("car_clown.png"), layer = dir.file("car_layer0.png");
    // Different from 1 on purpose: a pass that wrongly went through the colour conversion would
    // show changed values below.
    s.options().gamma = 2.2f;
    ASSERT_TRUE(render({{dir.file("car.png"), {"png", "rgb"}},
                        {depth, {"exr", "z"}},
                        {normals, {"exr", "n"}},
                        {clown, {"png", "f1-3"}},
                        {layer, {"png", "f4-7"}}}));
    // Init derives these options from the declared data: "z" asks for depth, "n" for normals, and
    // the highest channel in f4-7 gives the 7 extra ones. They keep their values after the outputs
    // are closed.
    EXPECT_TRUE(s.options().depth_requested);
    EXPECT_TRUE(s.options().normals_requested);
    EXPECT_EQ(s.options().extra_channels, 7);

    std::vector<std::string> names;
    const std::vector<float> z = exr_channel(depth, "Z", &names);
    EXPECT_EQ(names, std::vector<std::string>{"Z"});
    // Covers the top row, where depth runs from 2 to 5.
    for (int x = 0; x < W; ++x)
        EXPECT_FLOAT_EQ(z[size_t(x)], 2.0f + float(x));

    // exr_channel appends, so the name from the depth file has to go before the next comparison.
    names.clear();
    const std::vector<float> ny = exr_channel(normals, "N.Y", &names);
    EXPECT_EQ(names, (std::vector<std::string>{"N.X", "N.Y", "N.Z"}));
    // Index 2 × W is the first pixel of the third row; an upside-down file would give 0 here.
    EXPECT_FLOAT_EQ(ny[size_t(2 * W)], 2.0f) << "row 2 from the top has normal y = 2";

    // Pass channels are written as they are, without the image's gain and gamma.
    auto c = tvk_image_read(clown.c_str());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->channels, 3);
    // Byte 1 is the second channel, f2, with 0.2: 0.2 × 255 + 0.5 = 51.5, cut to 51.
    EXPECT_EQ(static_cast<const uint8_t*>(c->data)[1], uint8_t(0.2f * 255 + 0.5f));
    auto l = tvk_image_read(layer.c_str());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->channels, 4);
    // The layer file starts at f4, so its byte 0 holds 0.4 and its fourth, the alpha, holds 0.7
    // from f7.
    EXPECT_EQ(static_cast<const uint8_t*>(l->data)[0], uint8_t(0.4f * 255 + 0.5f));
    EXPECT_EQ(static_cast<const uint8_t*>(l->data)[3], uint8_t(0.7f * 255 + 0.5f));
}

TEST_F(File_outputs, DeclaredOutputsDecideWhatEachPixelCarries)
{
    Driver_log log;
    Recording_installer installer(&log);
    tvk_register_output(s.scene(), "qtgui", &installer);
    // channels adds up what a pixel needs: colour 3, alpha 1, depth 1, normals 3. So rgb with z
    // and n gives 3 + 1 + 3 = 7. Reading f4-7 reserves channels 1 to 7, which gives 3 + 7 = 10.
    // output_count counts the kinds of data, not the files: two colour outputs give 1, and alpha
    // adds one more.
    struct Case {
        std::vector<std::pair<const char*, const char*>> outputs; // type, data
        int channels, output_count;
        bool alpha;
    } cases[] = {
        {{{"qtgui", "rgb"}, {"jpeg", "rgba"}}, 3, 1, false},
        {{{"qtgui", "rgb"}, {"png", "rgba"}}, 4, 2, true},
        {{{"texture", "rgba"}}, 4, 2, true},
        {{{"png", "rgb"}, {"exr", "z"}, {"exr", "n"}}, 7, 3, false},
        {{{"png", "rgb"}, {"png", "f4-7"}}, 10, 2, false},
    };
    for (const Case& c : cases) {
        int i = 0;
        for (const auto& [type, data] : c.outputs)
            ASSERT_TRUE(
                tvk_output_declare(s.scene(), dir.file(std::to_string(i++) + ".out").c_str(), type, data));
        ASSERT_TRUE(tvk_output_init(s.scene()));
        EXPECT_EQ(s.options().channel_count, c.channels) << c.outputs.size();
        EXPECT_EQ(s.options().floats_per_block_pixel, c.channels);
        EXPECT_EQ(s.options().output_count, c.output_count);
        // Bit 0x2 of the mask stands for alpha. It stays clear for a JPEG declared as "rgba",
        // since nothing would store the channel.
        EXPECT_EQ((s.options().output_mask & 0x2) != 0, c.alpha);
        // Closing also forgets the declarations; otherwise each case would add its outputs to
        // those of the case before.
        tvk_output_exit(s.scene());
    }
}

TEST_F(File_outputs, NamesAreUsedLiterally)
{
    // The percent signs would be altered or would consume arguments if the name were ever used as
    // a format string.
    const std::string name = dir.file("100%s %n %d.png");
    ASSERT_TRUE(render({{name, {"png", "rgb"}}}));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"100%s %n %d.png"});
}

TEST_F(File_outputs, FailedWriteReportsAndLeavesNothing)
{
    Warning_capture warnings;
    // The parent folder is missing and must not be created, so opening this file for writing
    // fails.
    const std::string missing = (dir.path() / "no such folder" / "a.png").string();
    const std::string good = dir.file("b.png");
    // The broken output comes first, so the second file shows that saving carries on after a
    // failure, while the overall result is still false.
    EXPECT_FALSE(render({{missing, {"png", "rgb"}}, {good, {"png", "rgb"}}}));
    EXPECT_FALSE(warnings.texts().empty());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"b.png"}) << "the other outputs are still written";
}

// An image far beyond any machine's memory (6.4 PB, more than the address space): its files
// are left out with a warning, and saving says they were not written.
TEST_F(File_outputs, FilesWithoutMemoryForTheImageAreDroppedAndCountAsNotWritten)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers end the program on a request this large";
#endif
    Warning_capture warnings;
    ASSERT_TRUE(tvk_output_declare(s.scene(), dir.file("huge.png").c_str(), "png", "rgb"));
    // The width still fits in a 32-bit int, but the 4e14 pixels do not, nor does their size in
    // bytes, so the size has to be computed in 64 bits. At 16 bytes a pixel that makes the 6.4 PB.
    s.options().width = 2000000000;
    s.options().height = 200000;
    EXPECT_FALSE(tvk_output_init(s.scene())); // nothing left open
    // The drop is remembered in the scene, which lets a later save report failure although no
    // output is open.
    EXPECT_TRUE(tvk_output_files_dropped(s.scene()));
    EXPECT_FALSE(tvk_output_save_images(s.scene()));
    EXPECT_TRUE(warnings.contains("Not enough memory for a 2000000000 x 200000 image"));

    // The outputs were not closed in between, so the declaration is still there and init tries it
    // again at a size that fits.
    s.options().width = W;
    s.options().height = H;
    ASSERT_TRUE(tvk_output_init(s.scene()));
    // A new init starts with the mark cleared.
    EXPECT_FALSE(tvk_output_files_dropped(s.scene()));
    const std::vector<float> frame = make_frame(s.options());
    tvk_output_block(s.scene(), as_frame(frame));
    EXPECT_TRUE(tvk_output_save_images(s.scene()));
    tvk_output_exit(s.scene());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"huge.png"});
}

TEST_F(File_outputs, DeclarationsThatCannotBeWrittenAreRefused)
{
    Warning_capture warnings;
    // The entries cover separate reasons: depth or normals in a type that does not take them, a
    // backwards range, five channels where four is the most a file holds, a channel below 1, an
    // unknown type and an empty name.
    struct Case {
        const char* name;
        const char* type;
        const char* data;
    } refused[] = {
        {"a.jpg", "jpeg", "z"},   {"a.tif", "tiff8", "n"}, {"a.png", "png", "f3-1"}, {"a.png", "png", "f1-5"},
        {"a.png", "png", "f0-2"}, {"a.bmp", "bmp", "rgb"}, {"", "png", "rgb"},       {"t", "texture", "z"},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(tvk_output_declare(s.scene(), c.name, c.type, c.data)) << c.type << " " << c.data;
    // As many warnings as refusals, so none passes silently and none is reported twice.
    EXPECT_EQ(warnings.texts().size(), std::size(refused));
    // Refused declarations are not kept, so there is nothing to open.
    EXPECT_FALSE(tvk_output_init(s.scene()));
}

TEST_F(File_outputs, TextureGoesIntoTheCacheAsFloatRgba)
{
    tvkImage_cache cache;
    // The scene has to know the cache before the texture is saved, since that is where the result
    // goes instead of to a file.
    tvk_output_set_image_cache(s.scene(), &cache);
    ASSERT_TRUE(tvk_output_declare(s.scene(), "sphere_rgb", "texture", "rgba"));
    const int32_t one = 1;
    ASSERT_TRUE(tvk_output_declare_parameter(s.scene(), "temporary", 7, &one));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    const std::vector<float> frame = make_frame(s.options());
    tvk_output_block(s.scene(), as_frame(frame));
    ASSERT_TRUE(tvk_output_save_images(s.scene()));
    tvk_output_exit(s.scene());

    // Looked up under the declared name after the outputs are closed: the image stays in the cache
    // when its output is gone.
    tvkImage* image = cache.find("sphere_rgb");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixel_type, tvkPIXEL_FLOAT);
    EXPECT_EQ(image->channels, 4);
    // Cache images are stored bottom row first, so row H - 1 is the red top of the picture and row
    // 0 the blue bottom.
    const float* top = reinterpret_cast<const float*>(image->row(H - 1));
    EXPECT_FLOAT_EQ(top[0], 1.0f);
    EXPECT_FLOAT_EQ(top[3], 0.5f);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(image->row(0))[2], 1.0f);
}

// A scene file's output statements are data: a downloaded scene must not choose where the
// engine writes. Only the keep-outputs state (0x2) of a user's job-scene render opens them.
TEST_F(File_outputs, SceneDeclaredOutputsAreDataUnlessTheKeepOutputsStateIsSet)
{
    // Put straight into the scene's list, where the output statements of a parsed scene file end
    // up as well.
    tvkOutput_declaration d;
    d.name = dir.file("job.png");
    d.type = "png";
    d.data = "rgb";
    s.scene()->outputs.push_back(d);
    const std::vector<float> frame = make_frame(s.options());

    // The default state: nothing opens, a full render-and-save writes nothing.
    s.options().output_flags = tvkOptions().output_flags;
    EXPECT_FALSE(tvk_output_init(s.scene()));
    // Delivering and saving without an open output must be harmless, so the full sequence of a
    // render is run anyway.
    tvk_output_block(s.scene(), as_frame(frame));
    tvk_output_save_images(s.scene());
    tvk_output_exit(s.scene());
    EXPECT_TRUE(dir.names().empty());

    // Keep-outputs state: opening alone writes nothing; saving writes the scene's file.
    s.options().output_flags = 0x2;
    ASSERT_TRUE(tvk_output_init(s.scene()));
    EXPECT_TRUE(dir.names().empty());
    // No block was delivered in this round; the file is written from the image as init set it up.
    ASSERT_TRUE(tvk_output_save_images(s.scene()));
    tvk_output_exit(s.scene());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"job.png"});
    // Removed so that the final listing would show it if the scene's output were opened again.
    std::filesystem::remove(dir.file("job.png"));

    // The program's own declarations replace the scene's, even in the keep-outputs state.
    s.options().output_flags = 0x2 | 0x4;
    ASSERT_TRUE(tvk_output_declare(s.scene(), dir.file("own.png").c_str(), "png", "rgb"));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    ASSERT_TRUE(tvk_output_save_images(s.scene()));
    tvk_output_exit(s.scene());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"own.png"});
}

TEST_F(File_outputs, SavingTwiceAppliesBloomOnce)
{
    // Adds the 0x8 bit to the usual 0x4 for the bloom output declared next.
    s.options().output_flags = 0x4 | 0x8;
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Title", "tvk_bloom", "rgb"));
    const float vignetting = 0.9f;
    // A parameter names no output and belongs to the one declared last, so this must come before
    // the exr declaration.
    ASSERT_TRUE(tvk_output_declare_parameter(s.scene(), "vignetting_intensity", 3, &vignetting));
    const std::string path = dir.file("a.exr");
    ASSERT_TRUE(tvk_output_declare(s.scene(), path.c_str(), "exr", "rgb"));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    const std::vector<float> frame = make_frame(s.options());
    tvk_output_block(s.scene(), as_frame(frame));
    ASSERT_TRUE(tvk_output_save_images(s.scene()));
    // Index 0 is the top left pixel. Its red is 1 in the frame, so any loss comes from the
    // vignetting.
    const float first = exr_channel(path, "R", nullptr)[0];
    // The second save must start from the unprocessed picture or reuse the finished one;
    // processing the result again would darken the corner further.
    ASSERT_TRUE(tvk_output_save_images(s.scene()));
    tvk_output_exit(s.scene());
    EXPECT_LT(first, 1.0f) << "the corner is darkened";
    EXPECT_FLOAT_EQ(exr_channel(path, "R", nullptr)[0], first);
}
// Runs the real path from a scene file on disk through the parser to the written images, first in
// the default state and then with keep-outputs set.
TEST_F(File_outputs, JobSceneOutputsAreWrittenOnlyWhenTheRenderSaves)
{
    const std::string scene_path = dir.file("job.bip");
    {
        std::ofstream out(scene_path);
        // The size matches W and H, so make_frame fits. The %d in names and title must survive
        // parsing and saving unchanged.
        out << "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n"
            << "image {\n  \"width\" int 4\n  \"height\" int 3\n  \"gamma\" float 1\n"
            << "  output \"" << dir.file("job %d.png") << "\" \"png\" \"rgb\"\n"
            << "  output \"" << dir.file("job %d_depth.exr") << "\" \"exr\" \"z\"\n"
            << "  output \"job (Animation frame %d / 3)\" \"qtgui\" \"rgb\" { \"animation_mode\" bool 1 "
               "}\n}\n";
    }
    // Undoes the 0x4 from SetUp, because this test is about outputs that come from the scene and
    // not from the program.
    s.options().output_flags = tvkOptions().output_flags;
    tvkRender* render = tvk_get_scene_render(s.scene());
    render->set_scene_path(scene_path.c_str());
    ASSERT_TRUE(render->parse());
    // Parsing records all three statements without opening them; the "qtgui" type is not even
    // registered yet.
    ASSERT_EQ(s.scene()->outputs.size(), 3u);
    Driver_log log;
    Recording_installer installer(&log);
    tvk_register_output(s.scene(), "qtgui", &installer);

    // Loading the scene left the default state: its statements open nothing.
    EXPECT_EQ(s.options().output_flags, tvkOptions().output_flags);
    EXPECT_FALSE(tvk_output_init(s.scene()));
    tvk_output_save_images(s.scene());
    tvk_output_exit(s.scene());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"job.bip"});
    EXPECT_TRUE(log.title.empty()) << "no driver was opened";

    s.options().output_flags = 0x2; // the keep-outputs render of a job scene
    ASSERT_TRUE(tvk_output_init(s.scene()));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"job.bip"}) << "opening writes nothing";
    EXPECT_EQ(log.title, "job (Animation frame %d / 3)");
    // The parameter block inside the output statement reaches the driver just like one declared by
    // a call.
    EXPECT_EQ(log.parameters[1], 1);
    // Built after init so that the pixels include the depth channel that the second output asks
    // for.
    const std::vector<float> frame = make_frame(s.options());
    tvk_output_block(s.scene(), as_frame(frame));
    ASSERT_TRUE(tvk_output_save_images(s.scene()));
    tvk_output_exit(s.scene());
    // The list is in character order: a space sorts before a dot, and a dot before an underscore.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"job %d.png", "job %d_depth.exr", "job.bip"}));
    // Second pixel of the top row: depth 2 + 1 = 3.
    EXPECT_FLOAT_EQ(exr_channel(dir.file("job %d_depth.exr"), "Z", nullptr)[1], 3.0f);
}
} // namespace
