// Header lines, the header probe and the icon line readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "language/tvk_icon_line.h"
#include "language/tvk_scene_header.h"
#include "language/tvk_scene_writer.h"
#include "recording_builder.h"
#include "scene/tvk_scene_api.h"

namespace
{

// Runs the given function on a scene writer over a memory stream and returns the text. The writer
// is freed before the stream is closed, and the buffer is copied only after fclose(), when its
// pointer and size are final.
template <class Write> std::string header_written(Write write)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    tvkScene_api* w = tvk_scene_api_file(f);
    write(w);
    tvk_scene_api_file_free(w);
    std::fclose(f);
    std::string out(buffer, size);
    std::free(buffer);
    return out;
}

TEST(SceneHeader, ProbeTable)
{
    // The bytes are a std::string rather than a C string, so a case can contain a NUL. The last
    // row gives its length, 22, explicitly to keep the bytes behind the NUL. Its version 9 would
    // count as newer, but with the text ending there no '-' follows the number.
    struct Case {
        std::string bytes;
        int code;
    };
    const Case cases[] = {
        {"//---tarvik:tsk:", tvkPROBE_OK},       // exactly 16 bytes
        {"//---tarvik:tsk", tvkPROBE_TOO_SHORT}, // 15 bytes
        {"", tvkPROBE_TOO_SHORT},
        {"//---tarvik:tsk:7---\n// Vistrel Scene File\n", tvkPROBE_OK},
        {"//---tarvik:tsk:8---\n", tvkPROBE_NEWER},
        {"//---tarvik:tsk:12---\n", tvkPROBE_NEWER},
        {"//---tarvik:tsk:7---\n//---import:tsk:1---\n", tvkPROBE_IMPORT},
        {"//---tarvik:tsk:7---\r\n//---import:tsk:1\n", tvkPROBE_IMPORT},
        {"//---tarvik:tsk:7---\n//---import:tsk:2\n", tvkPROBE_OK},
        {"//---tarvik:tsk:8---\n//---import:tsk:1\n", tvkPROBE_NEWER}, // newer wins
        {"//---tarvik:tsk:7xxxxxxxxxxxxxxx", tvkPROBE_OK},             // no '-': no version test
        {"//---tarvik:bip:7---\n", tvkPROBE_NOT_SCENE},
        {"object \"a\" { id 1 }\n", tvkPROBE_NOT_SCENE},
        {std::string("//---tarvik:tsk:9\0---\n", 22), tvkPROBE_OK}, // text ends at the NUL
    };
    for (const auto& c : cases)
        EXPECT_EQ(tvk_scene_text_probe(c.bytes.data(), c.bytes.size()), c.code) << c.bytes;
}

TEST(SceneHeader, ProbeOfFiles)
{
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    auto dir = std::filesystem::temp_directory_path() / ("tvk_probe_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the returned path is probed.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    EXPECT_EQ(tvk_scene_file_probe((dir / "missing.bip").c_str()), tvkPROBE_CANNOT_OPEN);
    EXPECT_EQ(tvk_scene_file_probe(write("short.bip", "//---tarvik:tsk").c_str()), tvkPROBE_TOO_SHORT);
    EXPECT_EQ(tvk_scene_file_probe(write("v8.bip", "//---tarvik:tsk:8---\n").c_str()), tvkPROBE_NEWER);
    // The import line lies beyond a 200-byte read when the first line is long.
    std::string long_first = "//---tarvik:tsk:7---" + std::string(250, ' ') + "\n//---import:tsk:1\n";
    std::string path = write("long.bip", long_first);
    EXPECT_EQ(tvk_scene_file_probe(path.c_str()), tvkPROBE_OK);
    // The first line takes 20 + 250 + 1 = 271 bytes and the import line ends at byte 289. The
    // default read stops short of it, while 400 bytes include it.
    EXPECT_EQ(tvk_scene_file_probe(path.c_str(), 400), tvkPROBE_IMPORT);
    // The loader's own check accepts 8 bytes as enough to look at.
    std::string tiny = write("tiny.bip", "//---tarvik");
    // The file has 11 bytes, below the usual minimum of 16 but above the 8 passed here. The text
    // is therefore examined and found not to be a scene, instead of being reported as too short.
    EXPECT_EQ(tvk_scene_file_probe(tiny.c_str(), 400, 8), tvkPROBE_NOT_SCENE);
    EXPECT_EQ(tvk_scene_file_probe(std::string(VISTREL_TEST_DATA "/box.bip").c_str()), tvkPROBE_OK);
    std::filesystem::remove_all(dir);
}

TEST(SceneHeader, HeaderLinesAsWritten)
{
    std::time_t when = 0;
    // ctime() depends on the local time zone, so the expected text is computed, not spelled out.
    // It ends with its own newline, which is why none is added in the comparison below.
    std::string expected_time = std::ctime(&when);
    EXPECT_EQ(header_written([&](tvkScene_api* w) { tvk_scene_header_write(w, "Vistrel 4", when); }),
              "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel 4\n// Created " + expected_time);
    EXPECT_EQ(header_written([](tvkScene_api* w) {
                  tvk_job_scene_header_write(w, "Vistrel [64 bit] v5.0.80");
                  tvk_job_scene_footer_write(w);
              }),
              "//---tarvik:tsk:7---\n// Vistrel Scene File - Vistrel [64 bit] v5.0.80\n\n\n// End Vistrel\n");
    std::string import = header_written([](tvkScene_api* w) { tvk_import_request_header_write(w); });
    // Feeding the written headers back to the probe ties writer and probe together, so a change to
    // only one of them fails here.
    EXPECT_EQ(tvk_scene_text_probe(import.data(), import.size()), tvkPROBE_IMPORT);
    std::string scene =
        header_written([&](tvkScene_api* w) { tvk_scene_header_write(w, "Vistrel 4", when); });
    EXPECT_EQ(tvk_scene_text_probe(scene.data(), scene.size()), tvkPROBE_OK);
}

TEST(IconLine, WhatWeWriteDecodesInEveryReader)
{
    // The PNG signature followed by a zero and 0xff, so a reader that stops at a NUL or mishandles
    // high bytes is caught.
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0xff};
    std::vector<unsigned char> data = {'0'};
    data.insert(data.end(), png.begin(), png.end());
    std::string line = tvk_icon_line_encode(data.data(), data.size());
    EXPECT_EQ(line, "icon bX3089504e470d0a1a0a00ff");
    // The image and preview readers drop the leading '0' byte, written as 30 in the line, while
    // the data reader keeps it.
    EXPECT_EQ(tvk_icon_line_decode_image(line), png);
    EXPECT_EQ(tvk_icon_line_decode_preview(line), png);
    EXPECT_EQ(tvk_icon_line_decode_data(line), data);

    // And the scene reader hands the builder '0' + image.
    Recording_builder b;
    std::string text = "//---tarvik:tsk:7---\n" + line + "\nid 1\n";
    std::vector<std::string> calls = record(text);
    ASSERT_EQ(calls.size(), 2u);
    // The count of 11 is the '0' byte plus the ten image bytes.
    EXPECT_EQ(calls[0], "icon 11 3089504e470d0a1a0a00ff");
}

TEST(IconLine, ReaderRulesOnOtherLines)
{
    struct Case {
        const char* line;
        std::vector<unsigned char> image;   // thumbnail reader
        std::vector<unsigned char> preview; // file-preview reader
    };
    // "icon bX" fills characters 0 to 6, so 7 and 8 hold the first byte. The thumbnail reader
    // insists that it is 30 and that clean hex follows. The preview reader only needs it to be a
    // number and then collects whatever hex digits it finds, so "a-b" gives 0xab there and nothing
    // in the thumbnail reader.
    const Case cases[] = {
        {"icon bX3041//comment", {'A'}, {'A', 0xce}}, // "//" stops one reader; the other eats "ce"
        {"icon bX30", {}, {}},                        // too short for the preview reader, empty image
        {"icon bX31ab", {}, {0xab}},                  // first byte not '0': thumbnail reader refuses
        {"icon bX30a-b", {}, {0xab}},                 // preview reader skips non-hex characters
        {"icon bX3zab", {}, {}},                      // characters 7-8 not a number
        {"noticon bX3041", {}, {}},
        {"icon bX3041 ", {}, {'A'}}, // a trailing blank breaks the strict reader
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tvk_icon_line_decode_image(c.line), c.image) << c.line;
        EXPECT_EQ(tvk_icon_line_decode_preview(c.line), c.preview) << c.line;
    }
    // No data gives an empty string, not an icon line without digits.
    EXPECT_EQ(tvk_icon_line_encode(nullptr, 0), "");
}

} // namespace
