// Images of a scene: search path, cache, dropping, registered names, locks across a clear.
#include <gtest/gtest.h>

#include "image/tvk_image.h"
#include "scene/tvk_scene.h"
#include "shading/tvk_scene_images.h"
#include "shading_fixture.h"
#include "capture_sink.h"

#include <string>

namespace
{

const unsigned char kRed[3] = {255, 0, 0};

struct Scene_images : ::testing::Test {
    Shading_engine engine;
    Image_folder folder;
    tvkScene* scene() const { return engine.scene(); }
};

TEST_F(Scene_images, LoadsThroughTheSearchPathAndCachesByName)
{
    folder.write_ppm("a.ppm", 4, 2, kRed);
    EXPECT_EQ(tvk_image_load(scene(), "a.ppm", false), nullptr); // not in the current folder
    EXPECT_EQ(tvk_image_load(scene(), "missing.ppm", true), nullptr);
    EXPECT_EQ(tvk_image_load(nullptr, "a.ppm", true), nullptr);

    tvkImage* first = tvk_image_load(scene(), "a.ppm", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 4);
    EXPECT_EQ(tvk_image_load(scene(), "a.ppm", true), first); // cache hit
    EXPECT_EQ(tvk_image_find(scene(), "a.ppm"), first);
    tvkImage* direct = tvk_image_load(scene(), folder.file("a.ppm").c_str(), false);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->height, 2);

    // The file changes: the cached image stays until it is dropped, then the file is re-read.
    folder.write_ppm("a.ppm", 7, 3, kRed);
    tvk_image_free(scene(), first, false);
    EXPECT_EQ(tvk_image_load(scene(), "a.ppm", true)->width, 4);
    tvk_image_free(scene(), first, false);
    tvk_image_free(scene(), first, true);
    EXPECT_EQ(tvk_image_find(scene(), "a.ppm"), nullptr);
    tvkImage* reread = tvk_image_load(scene(), "a.ppm", true);
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->width, 7);
}

// A picture of more pixels than a render can hold is refused as too large: a file from its
// header (this one holds no pixels at all), an image registered in memory when it is asked for.
TEST_F(Scene_images, PicturesOfMorePixelsThanTheLimitAreRefusedAsTooLarge)
{
    CaptureSink messages;
    folder.write_png_header("huge.png", 20000, 20000);
    EXPECT_EQ(tvk_image_load(scene(), "huge.png", true), nullptr);
    EXPECT_NE(messages.texts("warning").find("Cannot use image \"huge.png\": image too large (20000 x 20000 "
                                             "pixels"),
              std::string::npos)
        << messages.texts("warning");

    // One row more than 16384 x 16384: the pixels are never touched, so the memory is not used.
    const int side = 16384;
    ASSERT_EQ(int64_t(side) * side, tvkMAX_PICTURE_PIXELS);
    tvk_image_db_add(scene(), "registered", new tvkImage(side, side + 1, 3, tvkPIXEL_BYTE));
    tvk_image_db_add(scene(), "at the limit", new tvkImage(side, side, 3, tvkPIXEL_BYTE));
    messages.clear();
    EXPECT_EQ(tvk_image_load(scene(), "registered", true), nullptr);
    EXPECT_NE(messages.texts("warning").find("image too large (16384 x 16385 pixels"), std::string::npos)
        << messages.texts("warning");
    tvkImage* kept = tvk_image_load(scene(), "at the limit", true);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->height, side);
    tvk_image_free(scene(), kept, false);

    // A picture within the limit still reads after a refusal on the same thread.
    folder.write_ppm("small.ppm", 3, 2, kRed);
    tvkImage* small = tvk_image_load(scene(), "small.ppm", true);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->width, 3);
}

TEST_F(Scene_images, RegisteredNamesWinAndSurviveSweeps)
{
    folder.write_ppm("sky.ppm", 4, 2, kRed);
    tvkImage* registered = tvk_image_create_rgb_float(9, 9);
    tvk_image_db_add(scene(), "sky.ppm", registered);
    EXPECT_EQ(tvk_image_find(scene(), "sky.ppm"), registered);
    tvkImage* loaded = tvk_image_load(scene(), "sky.ppm", true);
    EXPECT_EQ(loaded, registered);

    // Released images go when the cache is told not to hold them; registered ones stay.
    folder.write_ppm("b.ppm", 2, 2, kRed);
    tvkImage* b = tvk_image_load(scene(), "b.ppm", true);
    ASSERT_NE(b, nullptr);
    tvk_image_free_mode(scene(), false, false);
    tvk_image_free(scene(), b, false);
    tvk_image_free(scene(), loaded, false);
    EXPECT_EQ(tvk_image_find(scene(), "b.ppm"), nullptr);
    EXPECT_EQ(tvk_image_find(scene(), "sky.ppm"), registered);
    tvk_image_free_mode(scene(), true, true);
    EXPECT_EQ(tvk_image_find(scene(), "sky.ppm"), registered);
}

TEST_F(Scene_images, LockedImagesSurviveAClearOthersGo)
{
    folder.write_ppm("keep.ppm", 2, 2, kRed);
    folder.write_ppm("lose.ppm", 2, 2, kRed);
    tvkImage* keep = tvk_image_load(scene(), "keep.ppm", true);
    ASSERT_NE(tvk_image_load(scene(), "lose.ppm", true), nullptr);
    tvk_image_lock(scene(), "keep.ppm");

    tvk_clear_scene(scene(), 0);
    EXPECT_EQ(tvk_image_find(scene(), "keep.ppm"), keep);
    EXPECT_EQ(tvk_image_find(scene(), "lose.ppm"), nullptr);

    tvk_image_unlock(scene(), "keep.ppm");
    tvk_clear_scene(scene(), 0);
    EXPECT_EQ(tvk_image_find(scene(), "keep.ppm"), nullptr);
}

TEST(Scene_images_life, AScenesImagesEndWithIt)
{
    Image_folder folder;
    folder.write_ppm("c.ppm", 3, 1, kRed);
    for (int round = 0; round < 2; ++round) {
        // A new engine may reuse the address of the old scene: it must not see its cache.
        Shading_engine engine;
        EXPECT_EQ(tvk_image_find(engine.scene(), "c.ppm"), nullptr) << round;
        ASSERT_NE(tvk_image_load(engine.scene(), "c.ppm", true), nullptr);
    }
}

} // namespace
