// A scene's final-render settings (its options block) become the API's current record when it
// is loaded, and nothing of a scene loaded before survives the next load.
#include "VRender_parm.h"
#include "tvkRT_api.h"
#include "tvkRT_init_parm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace
{

// Copies the file character by character with whitespace kept, which the exact marker search in
// the test relies on. A file that cannot be opened gives an empty string.
std::string boxScene()
{
    std::ifstream in(VISTREL_TEST_DATA "/box.bip");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(SceneRenderSettings, LoadedSceneSetsTheCurrentRecordAndNothingLeaksIntoTheNext)
{
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("scene_render_settings_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string job = boxScene();
    const std::string marker = "  \"render_height\" int 480\n";
    const size_t at = job.find(marker);
    // Also stops the test when box.bip could not be read, since the marker is not found in an
    // empty string.
    ASSERT_NE(at, std::string::npos);
    // Inserting just past the marker's newline puts the new settings on their own lines right
    // after the height.
    job.insert(at + marker.size(), "  \"render_standalone\" int 1\n  \"render_output_type\" int 5\n"
                                   "  \"render_folder\" string \"renders\"\n");
    const std::string jobPath = (folder / "job.bip").string();
    // The temporary stream closes at the end of this statement, so the whole job is on disk before
    // init reads it.
    std::ofstream(jobPath) << job;

    tvkRT_api* api = tvkRT_create_api();
    ASSERT_NE(api, nullptr);
    tvkRT_init_parm parm{};
    parm.scene_path = jobPath.c_str();
    parm.direct_mode = 1;
    ASSERT_EQ(api->init(&parm), 0);

    VRender_parm record;
    ASSERT_EQ(api->load_scene(jobPath.c_str()), 0);
    ASSERT_TRUE(api->get_render_parm(&record));
    EXPECT_TRUE(record.standalone);
    EXPECT_EQ(record.output_type, 5);
    EXPECT_EQ(record.render_folder, "renders");
    EXPECT_EQ(record.width, 640);
    EXPECT_EQ(record.height, 480);

    // The same api and record are reused with no exit between, so a leftover 5 or "renders" would
    // fail the checks below.
    ASSERT_EQ(api->load_scene(VISTREL_TEST_DATA "/box.bip"), 0);
    ASSERT_TRUE(api->get_render_parm(&record));
    EXPECT_FALSE(record.standalone) << "the job scene's keep-outputs state survived";
    EXPECT_EQ(record.output_type, VRENDER_JPEG);
    EXPECT_TRUE(record.render_folder.empty());
    EXPECT_EQ(record.width, 640);

    api->exit();
    tvkRT_free_api(api);
    fs::remove_all(folder);
}
