// Output drivers: built per declared output with only the declared parameters, opened per
// frame, asked whether to stop, and their answers turned into stop and save requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "defs/tvk_options.h"
#include "output/tvk_image_tile.h"
#include "output/tvk_image_tiles.h"
#include "output/tvk_output.h"
#include "output/tvk_output_declarations.h"
#include "output/tvk_pixel_buffer.h"
#include "output_test_support.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"

namespace
{
// Gives each test a fresh 32 x 16 scene in which "qtgui" is served by a recording driver. The log
// is both input and output: tests set open_result or stop_status to steer the driver and read back
// what it was asked to do. There is no TearDown, so tests close their outputs themselves.
class Drivers : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tvk_register_output(s.scene(), "qtgui", &installer);
        s.options().width = 32;
        s.options().height = 16;
        s.options().output_flags = 0x4;
    }
    // The installer outlives the scene, whose release still calls on it.
    Driver_log log;
    // Is handed the address of log, so log is declared first and destroyed after it.
    Recording_installer installer{&log};
    Test_scene s;
};

// Parameters are located by a byte offset into the driver object, so the offset the installer
// reports must match where the first parameter really lies.
TEST_F(Drivers, ParameterBlockStartsRightAfterTheBase)
{
    // A plain byte array has alignment 1; without alignas the driver could be built at an address
    // its members do not allow.
    alignas(Recording_driver) unsigned char memory[sizeof(Recording_driver)];
    auto* driver = static_cast<Recording_driver*>(installer.create_instance(nullptr, memory));
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&driver->down_sample) - memory, installer.parameter_offset());
    // The object was built in storage on the stack, so its destructor is called by hand; delete
    // would try to free that storage.
    driver->~Recording_driver();
}

TEST_F(Drivers, OnlyDeclaredParametersAreWritten)
{
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Frame 3", "qtgui", "rgb"));
    // Values travel by address together with a type code; code 7 goes with an int32_t throughout
    // these tests.
    const int32_t on = 1;
    ASSERT_TRUE(tvk_output_declare_parameter(s.scene(), "animation_mode", 7, &on));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    EXPECT_EQ(log.parameters[0], 1) << "an undeclared down_sample keeps the driver's own 1";
    EXPECT_EQ(log.parameters[1], 1);
    // The third parameter was not declared either and stays 0. It turns to 1 in the test that
    // gives the camera a pixel buffer.
    EXPECT_EQ(log.parameters[2], 0);
    EXPECT_EQ(log.width, 32);
    EXPECT_EQ(log.height, 16);
    EXPECT_EQ(log.first_channel, 0);
    EXPECT_EQ(log.channels, 3);
    EXPECT_EQ(log.title, "Frame 3");
    tvk_output_exit(s.scene());
}

// The two failures surface at different moments: an unknown type is refused when declared, while a
// driver that will not open is found out by tvk_output_init.
TEST_F(Drivers, UnknownDriverTypeIsRefusedAndFailedOpenIsDropped)
{
    Warning_capture warnings;
    EXPECT_FALSE(tvk_output_declare(s.scene(), "Title", "wxgui", "rgb"));
    log.open_result = false;
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Title", "qtgui", "rgb"));
    EXPECT_FALSE(tvk_output_init(s.scene()));
    EXPECT_TRUE(warnings.contains("Cannot initialize output driver \"qtgui\""));
    EXPECT_EQ(tvk_output_open_count(s.scene()), 0);
    // The failed instance is destroyed at once, before tvk_output_exit, and asking for input with
    // no driver left answers 0.
    EXPECT_EQ(log.instances_destroyed, 1);
    EXPECT_EQ(tvk_output_check_input(s.scene()), 0);
    tvk_output_exit(s.scene());
    EXPECT_EQ(log.calls_copy(), std::vector<std::string>{"open"})
        << "no end_frame for a driver that did not open";
}

TEST_F(Drivers, FramesOfAnAnimationReopenTheSameInstance)
{
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Title", "qtgui", "rgb"));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    // Ends the frame but keeps the driver instance, which is why the next question still reaches
    // it.
    tvk_output_end(s.scene());
    log.stop_status = 5;
    EXPECT_EQ(tvk_output_check_input(s.scene()), 5) << "the window answers between frames too";
    log.stop_status = 0;
    ASSERT_TRUE(tvk_output_begin(s.scene()));
    tvk_output_end(s.scene());
    // The third frame is left open on purpose: tvk_output_exit must supply its end_frame before
    // destroying the instance.
    ASSERT_TRUE(tvk_output_begin(s.scene()));
    tvk_output_exit(s.scene());
    EXPECT_EQ(log.calls_copy(),
              (std::vector<std::string>{"open", "end_frame", "open", "end_frame", "open", "end_frame"}));
    EXPECT_EQ(log.instances_destroyed, 1);
    // exit forgot the declaration: a new image opens nothing.
    EXPECT_FALSE(tvk_output_init(s.scene()));
}

TEST_F(Drivers, WindowOnlyFlagOpensDriversAlone)
{
    s.options().output_flags = 0x4 | 0x40;
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Title", "qtgui", "rgb"));
    // The folder does not exist, so any attempt to write this file would fail and show up in the
    // result of saving.
    ASSERT_TRUE(tvk_output_declare(s.scene(), "/nonexistent/a.png", "png", "rgb"));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    EXPECT_EQ(tvk_output_open_count(s.scene()), 1);
    // Saving succeeds because no file output was opened; one open driver is all that the added
    // 0x40 bit leaves.
    EXPECT_TRUE(tvk_output_save_images(s.scene()));
    tvk_output_exit(s.scene());
}

// A tiled render whose window answers the stop question with `status` half-way.
struct Stop_case {
    // The driver's answer: 4 stops the render, 5 stops it and also asks for the image to be saved.
    int status;
    bool save_requested;
};

class Stop_answers : public Drivers, public ::testing::WithParamInterface<Stop_case>
{
};

// Follows one answer through the whole chain: driver, input check, stop and save flags, tile
// hand-out, and finally whether the file exists.
TEST_P(Stop_answers, BecomeStopAndSaveRequests)
{
    const Stop_case c = GetParam();
    Scratch_dir dir;
    s.options().block_size = 8; // several tiles, so the stop comes before the last
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Title", "qtgui", "rgb"));
    const std::string file = dir.file("image.png");
    ASSERT_TRUE(tvk_output_declare(s.scene(), file.c_str(), "png", "rgb"));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    int w = 0, h = 0;
    ASSERT_TRUE(tvk_image_tiles_init(s.scene(), false, false, &w, &h));

    // One worker renders a tile, then the window asks to stop.
    tvkImage_tile* tile = tvk_image_tiles_get(s.scene());
    ASSERT_NE(tile, nullptr);
    tvkImage_tile* element = tvk_image_tile_element(tile);
    // The element's size includes its tvkImage_tile header, so the header is subtracted; clearing
    // the full size from pixels() would run past the end.
    std::memset(element->pixels(), 0, tvk_image_tile_element_size(tile) - sizeof(tvkImage_tile));
    ASSERT_TRUE(tvk_image_tiles_put(element));
    // Set after the first tile is delivered, so the stop meets a partly finished image: one tile
    // out of eight.
    log.stop_status = c.status;
    EXPECT_EQ(tvk_output_check_input(s.scene()), c.status);
    // Collecting must return false instead of waiting for the seven tiles that nobody will
    // deliver.
    EXPECT_FALSE(tvk_image_tiles_collect(s.scene()));
    EXPECT_TRUE(tvk_stop_requested(s.scene()));
    EXPECT_EQ(tvk_save_requested(s.scene()), c.save_requested);
    // After the stop no further tile is handed out, which is how workers learn to finish.
    EXPECT_EQ(tvk_image_tiles_get(s.scene()), nullptr);
    tvk_image_tiles_exit(s.scene());

    // As the final render does: a stopped render saves only on a save request.
    tvk_rendering_done(s.scene(), true);
    if (tvk_save_requested(s.scene())) {
        EXPECT_TRUE(tvk_output_save_images(s.scene()));
        // Records the outcome of the save. Like tvk_rendering_done, the state lives in the scene,
        // and that call with one argument reads what the two-argument form set.
        tvk_saved_images(s.scene(), true);
    }
    tvk_output_exit(s.scene());
    EXPECT_TRUE(tvk_rendering_done(s.scene()));
    EXPECT_EQ(std::filesystem::exists(file), c.save_requested);
    // A stopped render still closes its frame, whether or not it saves.
    EXPECT_EQ(log.calls_copy().back(), "end_frame");
}

INSTANTIATE_TEST_SUITE_P(Statuses, Stop_answers, ::testing::Values(Stop_case{4, false}, Stop_case{5, true}));

TEST_F(Drivers, ProgressIsTheShareOfTilesDelivered)
{
    s.options().block_size = 8; // 4 x 2 tiles of the 32 x 16 image
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Title", "qtgui", "rgb"));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    int w = 0, h = 0;
    ASSERT_TRUE(tvk_image_tiles_init(s.scene(), false, false, &w, &h));
    tvk_progress_set(s.scene(), 0.0f);
    std::vector<tvkImage_tile*> tiles;
    // Takes all the tiles before delivering one, until the null pointer says none are left.
    // Progress must therefore follow deliveries, not tiles handed out.
    while (tvkImage_tile* tile = tvk_image_tiles_get(s.scene()))
        tiles.push_back(tile);
    ASSERT_EQ(tiles.size(), 8u);
    auto render = [](tvkImage_tile* tile) {
        tvkImage_tile* element = tvk_image_tile_element(tile);
        std::memset(element->pixels(), 0, tvk_image_tile_element_size(tile) - sizeof(tvkImage_tile));
        return tvk_image_tiles_put(element);
    };
    // Half the tiles come back while the window collects.
    for (size_t i = 0; i < 4; ++i)
        ASSERT_TRUE(render(tiles[i]));
    bool complete = false;
    // Collecting blocks until the last tile is back, so it runs in its own thread while this one
    // delivers the tiles and watches the progress.
    std::thread collector([&] { complete = tvk_image_tiles_collect(s.scene()); });
    // The time limit turns a progress value that never arrives into a failed expectation instead
    // of an endless wait.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (tvk_progress_get(s.scene()) < 0.5f && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FLOAT_EQ(tvk_progress_get(s.scene()), 0.5f);
    for (size_t i = 4; i < tiles.size(); ++i)
        ASSERT_TRUE(render(tiles[i]));
    // complete is written by the collector thread, so it may be read only after the join.
    collector.join();
    EXPECT_TRUE(complete);
    EXPECT_FLOAT_EQ(tvk_progress_get(s.scene()), 1.0f);
    tvk_image_tiles_exit(s.scene());
    tvk_output_end(s.scene());
}

// Drives the interface in its required nesting: parameters go between begin and end of an output
// or pixel buffer, and list values between begin_list and end_list.
TEST_F(Drivers, DeclarationApiDeclaresOutputsAndThePixelBuffer)
{
    Warning_capture warnings;
    tvkScene_api* api = tvk_output_declaration_api(s.scene());
    ASSERT_NE(api, nullptr);
    api->begin_output("Title", "qtgui", "rgb");
    const int32_t on = 1;
    api->set_parameter("animation_end", 7, &on);
    api->end_output();
    EXPECT_TRUE(static_cast<tvkOutput_declarations*>(api)->last_output_accepted());

    api->begin_pixel_buffer();
    const char* clown = "f1-3";
    // Type code 10 carries a string, passed as the address of the character pointer and not as the
    // pointer itself.
    api->set_parameter("clown_material", 10, &clown);
    api->begin_list("render_layers");
    for (const char* layer : {"f4-7", "", "f8-11"})
        api->add_list_value(10, &layer);
    api->end_list();
    api->end_pixel_buffer();
    auto* buffer = static_cast<tvkPixel_buffer*>(api->pixel_buffer_handle());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->clown().first, 1);
    EXPECT_EQ(buffer->clown().last, 3);
    ASSERT_EQ(buffer->layers().size(), 3u);
    EXPECT_EQ(buffer->layers()[1].first, 0) << "an inactive layer keeps its place without channels";
    // The clown range fills 3 channels and the two active layers 4 each: 3 + 4 + 4 = 11, which is
    // also the highest channel named.
    EXPECT_EQ(buffer->channel_count(), 11);

    // Switched on in the camera, the buffer's channels are rendered.
    tvk_camera_get(s.scene())->pixel_buffer = buffer;
    // Init looks at the camera's pixel buffer, so the buffer has to be attached before this call
    // for the extra channels to be counted.
    ASSERT_TRUE(tvk_output_init(s.scene()));
    EXPECT_EQ(log.parameters[2], 1);
    EXPECT_EQ(s.options().extra_channels, 11);
    EXPECT_TRUE(s.options().output_mask & 0x100);
    tvk_output_exit(s.scene());
    // Detaches the buffer before begin_pixel_buffer starts a new description below, so the camera
    // does not keep pointing at the earlier one.
    tvk_camera_get(s.scene())->pixel_buffer = nullptr;
    // Checked here because the next block provokes a warning on purpose.
    EXPECT_TRUE(warnings.texts().empty());

    api->begin_pixel_buffer();
    // The range runs backwards, its last channel lying before its first.
    const char* bad = "f3-1";
    api->set_parameter("clown_material", 10, &bad);
    api->end_pixel_buffer();
    EXPECT_TRUE(warnings.contains("bad channel range"));
}
// Here the pixel buffer comes from a shader on the camera, and init builds it on demand: it
// appears once an output reads f-channels and stays null otherwise.
TEST_F(Drivers, JobSceneCameraPixelShaderIsSwitchedOnForPassOutputs)
{
    tvkShader* pixel = tvk_shader_create(s.scene(), "pixel_buffer");
    ASSERT_NE(pixel, nullptr);
    const char* clown = "f1-3";
    ASSERT_TRUE(pixel->set_parameter("clown_material", 10, &clown));
    // The empty first entry must keep its position, so the active layer is expected at index 1.
    const char* layers[] = {"", "f4-7"};
    tvkArray array;
    array.data = layers;
    array.count = 2;
    ASSERT_TRUE(pixel->set_parameter("render_layers", tvkARRAY | tvkSTRING, &array));
    tvkCamera* camera = tvk_camera_get(s.scene());
    camera->pixel = pixel;

    // Without an output that reads pixel-buffer channels nothing is switched on.
    ASSERT_TRUE(tvk_output_declare(s.scene(), "Title", "qtgui", "rgb"));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    EXPECT_EQ(camera->pixel_buffer, nullptr);
    EXPECT_EQ(s.options().extra_channels, 0);
    tvk_output_exit(s.scene());

    Scratch_dir dir;
    ASSERT_TRUE(tvk_output_declare(s.scene(), dir.file("car_clown.png").c_str(), "png", "f1-3"));
    ASSERT_TRUE(tvk_output_init(s.scene()));
    const auto* buffer = static_cast<const tvkPixel_buffer*>(camera->pixel_buffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->clown().last, 3);
    ASSERT_EQ(buffer->layers().size(), 2u);
    EXPECT_EQ(buffer->layers()[1].first, 4);
    // The output reads channels 1 to 3 alone, yet the active layer reaches channel 7 and sets the
    // count.
    EXPECT_EQ(s.options().extra_channels, 7) << "every channel the buffer fills is rendered";
    tvk_output_exit(s.scene());
    camera->pixel_buffer = nullptr;
}
} // namespace
