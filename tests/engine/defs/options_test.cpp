/*
 * Checks the table of option keywords, which ties a block and a name to a member of tvkOptions,
 * and the update that derives further values from the members. Keywords are written and read
 * through untyped pointers together with a type, so the helpers build a value of the right type
 * for any keyword and compare it after reading it back. The remaining tests look at the members
 * themselves, to see which conversions are made, what is refused, and what the update limits or
 * computes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "defs/tvk_options.h"
#include "base/tvk_types.h"

namespace
{

// A value of the keyword's own type, distinct for every seed.
struct Value {
    // Sixteen bytes hold the largest plain value, a region of four 32-bit integers. Strings live
    // in text instead.
    unsigned char bytes[16] = {};
    std::string text;
    // Decides by whether text is empty, so a string value must have at least one character. The
    // pointer is good only while this Value stays alive and in place.
    const void* pointer() const { return text.empty() ? static_cast<const void*>(bytes) : text.c_str(); }
};

// The seed keeps the values of different keywords apart, so that a mix-up between two members of
// the same type is seen. Booleans have just two values and ignore it.
Value value_for(const tvkOptions_keyword* k, int seed)
{
    Value v;
    switch (k->type) {
    case tvkINT: {
        int32_t i = 1000 + seed;
        std::memcpy(v.bytes, &i, 4);
        break;
    }
    case tvkFLOAT: {
        float f = 0.5f + static_cast<float>(seed);
        std::memcpy(v.bytes, &f, 4);
        break;
    }
    case tvkBOOLEAN: {
        // Flip away from the default so a missed write is seen.
        tvkOptions defaults;
        int32_t current = 0;
        tvk_options_keyword_get(&defaults, k, &current);
        int32_t flipped = current ? 0 : 1;
        std::memcpy(v.bytes, &flipped, 4);
        break;
    }
    case tvkCOLOR: {
        float c[3] = {0.25f + seed, 0.5f + seed, 0.75f + seed};
        std::memcpy(v.bytes, c, sizeof c);
        break;
    }
    case tvkREGION: {
        int32_t r[4] = {seed, seed + 1, seed + 20, seed + 30};
        std::memcpy(v.bytes, r, sizeof r);
        break;
    }
    case tvkSTRING:
        // A keyword stored as a single character takes exactly one letter, and these repeat after
        // 26 seeds: 0 and 26 both give a.
        v.text = k->storage == tvkOPT_CHAR ? std::string(1, static_cast<char>('a' + seed % 26))
                                           : "text " + std::to_string(seed);
        break;
    default:
        // Reported without stopping, and the value stays all zero, so the other keywords are still
        // tried.
        ADD_FAILURE() << "keyword " << k->name << " has unexpected type " << k->type;
    }
    return v;
}

void expect_reads_back(const tvkOptions& o, const tvkOptions_keyword* k, const Value& v)
{
    SCOPED_TRACE(std::string(k->block) + " \"" + k->name + "\"");
    // A string is read as a pointer to its text, so the texts are compared and not the bytes of
    // the pointer.
    if (k->type == tvkSTRING) {
        const char* text = nullptr;
        ASSERT_TRUE(tvk_options_keyword_get(&o, k, &text));
        // A std::string must not be built from a null pointer, hence the substitute text.
        EXPECT_EQ(std::string(text ? text : "(null)"), v.text);
        return;
    }
    unsigned char out[16] = {};
    ASSERT_TRUE(tvk_options_keyword_get(&o, k, out));
    // Compares only as many bytes as the type has; the rest of both buffers is unused.
    EXPECT_EQ(std::memcmp(out, v.bytes, static_cast<size_t>(tvk_parameter_type_size(k->type))), 0);
}

std::vector<const tvkOptions_keyword*> all_keywords()
{
    std::vector<const tvkOptions_keyword*> all;
    for (const char* block : {"image", "options"}) {
        // Asked block by block, so a keyword in a block other than these two is not covered.
        tvkOptions_keyword_list list = tvk_options_keywords(block);
        for (int i = 0; i < list.count; ++i)
            all.push_back(list.items[i]);
    }
    return all;
}

} // namespace

// Set every keyword to its own value first, then read all back: a keyword bound to the
// wrong member, or two keywords sharing one, shows up as a mismatch.
TEST(DefsOptions, every_keyword_sets_and_reads_back_its_own_member)
{
    tvkOptions options;
    std::vector<const tvkOptions_keyword*> keywords = all_keywords();
    std::vector<Value> values;
    for (size_t i = 0; i < keywords.size(); ++i) {
        // The index is the seed, so it also links each keyword to its value in the second loop.
        // That loop must not start before the last write: reading back at once would miss a later
        // keyword that overwrites the same member.
        values.push_back(value_for(keywords[i], static_cast<int>(i)));
        EXPECT_TRUE(tvk_options_set_keyword(&options, keywords[i]->block, keywords[i]->name,
                                            keywords[i]->type, values.back().pointer()))
            << keywords[i]->name;
    }
    for (size_t i = 0; i < keywords.size(); ++i)
        expect_reads_back(options, keywords[i], values[i]);
}

TEST(DefsOptions, file_format_keywords_exist_with_their_types)
{
    struct Row {
        const char* block;
        const char* name;
        int type;
    };
    const Row rows[] = {
        {"image", "width", tvkINT},
        {"image", "height", tvkINT},
        {"image", "region", tvkREGION},
        {"image", "samples", tvkINT},
        {"image", "feature size", tvkFLOAT},
        {"image", "gain", tvkFLOAT},
        {"image", "gamma", tvkFLOAT},
        {"image", "filter", tvkSTRING},
        {"image", "filter width", tvkFLOAT},
        {"image", "jitter", tvkFLOAT},
        {"image", "contrast", tvkCOLOR},
        {"image", "block size", tvkINT},
        {"image", "default graphics", tvkBOOLEAN},
        {"image", "default pic", tvkBOOLEAN},
        {"options", "ambient", tvkBOOLEAN},
        {"options", "ambient precision", tvkFLOAT},
        {"options", "ambient complexity", tvkFLOAT},
        {"options", "ambient feature size", tvkFLOAT},
        {"options", "ambient trace level", tvkINT},
        {"options", "texture scale", tvkFLOAT},
        {"options", "trace level", tvkINT},
        {"options", "texture filter", tvkINT},
    };
    for (const Row& row : rows) {
        const tvkOptions_keyword* k = tvk_options_keyword_find(row.block, row.name);
        // Fatal, because the lines below read through the pointer.
        ASSERT_NE(k, nullptr) << row.block << " " << row.name;
        EXPECT_EQ(k->type, row.type) << row.name;
        EXPECT_TRUE(k->fixed) << row.name;
    }
    // Each block lists only its own keywords.
    EXPECT_EQ(tvk_options_keyword_find("options", "width"), nullptr);
    // An unknown block gives an empty list, and so does a null name.
    EXPECT_EQ(tvk_options_keyword_find("image", "trace level"), nullptr);
    EXPECT_EQ(tvk_options_keywords("camera").count, 0);
    EXPECT_EQ(tvk_options_keywords(nullptr).count, 0);
}

TEST(DefsOptions, compatible_types_convert)
{
    tvkOptions o;
    float f = 3.7f;
    ASSERT_TRUE(tvk_options_set_keyword(&o, "image", "samples", tvkFLOAT, &f));
    // A number written to an integer keyword loses its fraction: 3.7 becomes 3.
    EXPECT_EQ(o.samples, 3);
    int32_t i = 2;
    ASSERT_TRUE(tvk_options_set_keyword(&o, "image", "gain", tvkINT, &i));
    EXPECT_FLOAT_EQ(o.gain, 2.0f);
    f = 0.5f;
    ASSERT_TRUE(tvk_options_set_keyword(&o, "options", "ambient", tvkFLOAT, &f));
    // For a boolean the fraction counts: 0.5 is not zero and so true, where truncation to an
    // integer would give 0.
    EXPECT_EQ(o.ambient, 1);
    i = 7; // any non-zero int is true, stored as 1
    ASSERT_TRUE(tvk_options_set_keyword(&o, "image", "default pic", tvkINT, &i));
    EXPECT_EQ(o.default_pic, 1);
    i = 1;
    ASSERT_TRUE(tvk_options_set_keyword(&o, "options", "trace level", tvkBOOLEAN, &i));
    // The member has another name than its keyword, so look in the keyword table and not for a
    // matching name.
    EXPECT_EQ(o.ray_bounces, 1);
    ASSERT_TRUE(tvk_options_set_keyword(&o, "image", "filter", tvkSTRING, "box"));
    EXPECT_EQ(o.filter, "box");
    // A window is four floats and a region four integers, so each corner is truncated by itself:
    // 300.7 becomes 300.
    float corners[4] = {10, 20, 300.7f, 400};
    ASSERT_TRUE(tvk_options_set_keyword(&o, "image", "region", tvkWINDOW, corners));
    EXPECT_EQ(o.region[2], 300);
    // A vector is passed as doubles here and narrowed to the three floats of the colour.
    double contrast[3] = {0.05, 0.04, 0.03};
    ASSERT_TRUE(tvk_options_set_keyword(&o, "image", "contrast", tvkVECTOR, contrast));
    EXPECT_FLOAT_EQ(o.contrast[2], 0.03f);
}

TEST(DefsOptions, unknown_or_incompatible_settings_are_refused_and_change_nothing)
{
    tvkOptions o;
    // Never written to, so it shows what the refused calls must have left in place.
    const tvkOptions defaults;
    int32_t i = 5;
    float colour[3] = {1, 2, 3};
    EXPECT_FALSE(tvk_options_set_keyword(&o, "image", "no such keyword", tvkINT, &i));
    EXPECT_FALSE(tvk_options_set_keyword(&o, "options", "width", tvkINT, &i)); // wrong block
    EXPECT_FALSE(tvk_options_set_keyword(&o, "camera", "width", tvkINT, &i));
    EXPECT_FALSE(tvk_options_set_keyword(&o, "image", "width", tvkSTRING, "800"));
    EXPECT_FALSE(tvk_options_set_keyword(&o, "image", "filter", tvkINT, &i));
    EXPECT_FALSE(tvk_options_set_keyword(&o, "image", "width", tvkCOLOR, colour));
    // A single number is not spread over the three components of a colour.
    EXPECT_FALSE(tvk_options_set_keyword(&o, "image", "contrast", tvkFLOAT, &i));
    EXPECT_FALSE(tvk_options_set_keyword(&o, "image", "width", tvkINT, nullptr));
    EXPECT_FALSE(tvk_options_set_keyword(nullptr, "image", "width", tvkINT, &i));
    // A file mode is one letter.
    EXPECT_FALSE(tvk_options_set_keyword(&o, "options", "ambient file mode", tvkSTRING, ""));
    EXPECT_FALSE(tvk_options_set_keyword(&o, "options", "ambient file mode", tvkSTRING, "rw"));
    EXPECT_EQ(o.width, defaults.width);
    EXPECT_EQ(o.filter, defaults.filter);
    EXPECT_FLOAT_EQ(o.contrast[0], defaults.contrast[0]);
    EXPECT_EQ(o.ambient_file_mode, defaults.ambient_file_mode);
}

TEST(DefsOptions, update_rederives_dependent_values)
{
    struct Row {
        uint32_t mask;
        uint8_t depth;
        uint8_t normals;
        int extra;
        int channels;
    };
    // The sums behind the rows: colour 3, alpha 1, depth 1, normal 3, so all four give 8; 3 plus 6
    // extra channels is 9; bit 0x10 adds three more for 6. In the last row bits 0x4 and 0x8 are
    // set without a request for depth or normals, so they add nothing and 3 remains.
    const Row rows[] = {
        {0x1, 0, 0, 0, 3},             // RGB
        {0x1 | 0x2, 0, 0, 0, 4},       // + alpha
        {0x1 | 0x2, 1, 0, 0, 5},       // + depth
        {0x1 | 0x2, 1, 1, 0, 8},       // + normal
        {0x1 | 0x100, 0, 0, 6, 9},     // + pixel-buffer channels
        {0x1 | 0x10, 0, 0, 0, 6},      // + the zero triple
        {0x1 | 0x4 | 0x8, 0, 0, 0, 3}, // depth and normals follow their requests
    };
    for (const Row& row : rows) {
        // A fresh object per row, so nothing derived for one row carries over to the next.
        tvkOptions o;
        o.output_mask = row.mask;
        o.depth_requested = row.depth;
        o.normals_requested = row.normals;
        o.extra_channels = row.extra;
        tvk_options_update(&o);
        EXPECT_EQ(o.channels_per_pixel, row.channels) << std::hex << row.mask;
        EXPECT_EQ(o.floats_per_block_pixel, row.channels);
    }

    // One object takes several settings that are out of range or order, and a single update has to
    // put them all right.
    tvkOptions o;
    o.ray_bounces = 1000;
    o.samples = 0;
    o.region[0] = 50, o.region[1] = 60, o.region[2] = 10, o.region[3] = 20;
    o.motion_blur = 1;
    o.time_samples = 4;
    o.shutter_open = 0.0f;
    o.shutter_close = 0.5f;
    tvk_options_update(&o);
    // The count of bounces is limited to 256, and the 0 samples are raised to 1.
    EXPECT_EQ(o.ray_bounces, 256);
    EXPECT_EQ(o.samples, 1);
    // The corners are sorted per axis: entries 0 and 2 are one pair, 1 and 3 the other, so 50, 60,
    // 10, 20 becomes 10, 20, 50, 60.
    EXPECT_EQ(o.region[0], 10);
    EXPECT_EQ(o.region[2], 50);
    EXPECT_EQ(o.region[1], 20);
    EXPECT_EQ(o.region[3], 60);
    EXPECT_EQ(o.time_sampling, 1);
    // The shutter is open for 0.5 and shared among 4 time samples, which gives steps of 0.125.
    EXPECT_FLOAT_EQ(o.time_step, 0.125f);
}
