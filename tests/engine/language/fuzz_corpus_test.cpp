// Replays the fuzz corpus (crashers found once and edge files) through the fuzz target
// bodies, so a regression fails here and not only under the fuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/tvk_fuzz_inputs.h"

namespace
{

void replay(const char* folder, void (*body)(const uint8_t*, size_t))
{
    tvk_fuzz::Quiet_messages quiet;
    // Registering returns the previous message handler, which is put back after the loop. That has
    // to happen before quiet goes out of scope, or the engine would keep a pointer to a dead
    // object.
    tvkMessages* previous = tvk_register_messages_class(&quiet);
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(VISTREL_TEST_DATA) + "/fuzz/" + folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string bytes = s.str();
        SCOPED_TRACE(entry.path().string());
        // Pointer and length are passed together, so inputs with NUL bytes arrive whole.
        body(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++files;
    }
    tvk_register_messages_class(previous);
    // Without this check an empty folder would pass without replaying anything.
    EXPECT_GT(files, 0);
}

TEST(FuzzCorpus, SceneReaderInputsReplayCleanly)
{
    replay("scene_reader", tvk_fuzz::scene_input);
}
TEST(FuzzCorpus, MaterialFileInputsReplayCleanly)
{
    replay("material_file", tvk_fuzz::material_input);
}
TEST(FuzzCorpus, IesProfileInputsReplayCleanly)
{
    replay("ies_profile", tvk_fuzz::ies_input);
}
TEST(FuzzCorpus, ImageReaderInputsReplayCleanly)
{
    replay("image_reader", tvk_fuzz::image_input);
}
TEST(FuzzCorpus, ImageCrashersReplayCleanlyByContent)
{
    // The path is appended to the fuzz folder, so ".." leads to the images folder beside it.
    replay("../images/crashers", tvk_fuzz::image_input);
}

} // namespace
