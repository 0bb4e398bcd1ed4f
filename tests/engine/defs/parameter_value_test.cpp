/*
 * Checks the routines that turn shader parameter values from one type into another, parse them
 * from text, and read limits out of hint strings. The tests are mostly tables of rows, each
 * holding an input and the exact result or refusal expected, run through one loop. Values travel
 * as untyped memory plus a type code, so each test prepares storage that suits the code it passes.
 * The last test changes the process-wide numeric locale and has to put it back before it can stop
 * early.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "defs/tvk_parameter_value.h"
#include "defs/tvk_shader_defs.h"
#include "base/tvk_types.h"

TEST(DefsParameterValue, scalars_convert_into_each_other)
{
    // Both ends are held as double, which represents each int32 and float value used here exactly,
    // so one table serves all the type pairs.
    struct Row {
        int from_type;
        double from;
        int to_type;
        double expected;
    };
    const Row rows[] = {
        {tvkINT, 3, tvkFLOAT, 3.0},
        {tvkFLOAT, 2.9, tvkINT, 2},
        {tvkFLOAT, -2.9, tvkINT, -2},
        {tvkFLOAT, 0.25, tvkBOOLEAN, 1},
        {tvkFLOAT, 0.0, tvkBOOLEAN, 0},
        {tvkINT, -4, tvkBOOLEAN, 1},
        {tvkBOOLEAN, 1, tvkFLOAT, 1.0},
        {tvkBOOLEAN, 1, tvkINT, 1},
        {tvkFLOAT, 1e30, tvkINT, 2147483647}, // saturates instead of overflowing
        {tvkFLOAT, -1e30, tvkINT, -2147483648.0},
    };
    for (const Row& row : rows) {
        // The converter sees only bytes and a type code. Copying with memcpy puts a real float or
        // int32 into the buffers without reading an object through a pointer of the wrong type.
        unsigned char in[4], out[4];
        if (row.from_type == tvkFLOAT) {
            float f = static_cast<float>(row.from);
            std::memcpy(in, &f, 4);
        } else {
            // Ints and booleans share this branch: both are passed as a 32-bit integer.
            int32_t i = static_cast<int32_t>(row.from);
            std::memcpy(in, &i, 4);
        }
        ASSERT_TRUE(tvk_parameter_convert(row.to_type, out, row.from_type, in));
        double got;
        if (row.to_type == tvkFLOAT) {
            float f;
            std::memcpy(&f, out, 4);
            got = f;
        } else {
            int32_t i;
            std::memcpy(&i, out, 4);
            got = i;
        }
        EXPECT_DOUBLE_EQ(got, row.expected) << row.from_type << " " << row.from << " -> " << row.to_type;
    }
    float nan = std::numeric_limits<float>::quiet_NaN();
    // Starts at 99 so that the 0 expected for NaN proves the converter wrote a result and did not
    // merely return true.
    int32_t i = 99;
    ASSERT_TRUE(tvk_parameter_convert(tvkINT, &i, tvkFLOAT, &nan));
    EXPECT_EQ(i, 0);
}

TEST(DefsParameterValue, vectors_and_colours_convert_but_unrelated_shapes_do_not)
{
    // 1.5 and -2.0 are exact in float, so the trip from double to float and back can be compared
    // without tolerance. 1e-3 is not exact and is left unchecked.
    double vector[3] = {1.5, -2.0, 1e-3};
    float colour[3] = {};
    ASSERT_TRUE(tvk_parameter_convert(tvkCOLOR, colour, tvkVECTOR, vector));
    EXPECT_FLOAT_EQ(colour[1], -2.0f);
    double back[3] = {};
    ASSERT_TRUE(tvk_parameter_convert(tvkVECTOR, back, tvkCOLOR, colour));
    EXPECT_DOUBLE_EQ(back[0], 1.5);

    // The fractions tell truncation from other roundings: 1.9 must give 1, where rounding gives 2,
    // and -2.5 must give -2, where floor gives -3.
    float window[4] = {1.9f, -2.5f, 3, 4};
    int32_t region[4] = {};
    ASSERT_TRUE(tvk_parameter_convert(tvkREGION, region, tvkWINDOW, window));
    EXPECT_EQ(region[0], 1);
    EXPECT_EQ(region[1], -2);
    EXPECT_EQ(region[3], 4);
    // Refused from here on: shapes with different element counts, a scalar against a colour in
    // either direction, strings even to strings, and a null destination.
    float scalar = 1;
    EXPECT_FALSE(tvk_parameter_convert(tvkREGION, region, tvkCOLOR, colour));
    EXPECT_FALSE(tvk_parameter_convert(tvkMATRIX, region, tvkREGION, region));
    EXPECT_FALSE(tvk_parameter_convert(tvkCOLOR, colour, tvkFLOAT, &scalar));
    EXPECT_FALSE(tvk_parameter_convert(tvkFLOAT, &scalar, tvkCOLOR, colour));
    EXPECT_FALSE(tvk_parameter_convert(tvkSTRING, &scalar, tvkSTRING, &scalar));
    EXPECT_FALSE(tvk_parameter_convert(tvkFLOAT, nullptr, tvkFLOAT, &scalar));
    EXPECT_TRUE(tvk_parameter_convert(tvkWINDOW, window, tvkWINDOW, window)); // same place
}

TEST(DefsParameterValue, default_texts_need_exactly_the_right_count_of_numbers)
{
    struct Row {
        int type;
        const char* text;
        bool ok;
    };
    const Row rows[] = {
        {tvkCOLOR, "0.8 0.8 0.8", true},
        {tvkCOLOR, "0.8 0.8", false},
        {tvkCOLOR, "1 2 3 4", false},
        {tvkFLOAT, " 2.5 ", true},
        {tvkFLOAT, "abc", false},
        {tvkFLOAT, "", false},
        {tvkINT, "-1", true},
        {tvkREGION, "0 0 10 10", true},
        {tvkMATRIX, "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", true},
        {tvkMATRIX, "1 0 0 0", false},
        {tvkSTRING, "text", false},
        {tvkFLOAT, "1e999", false},
        {tvkFLOAT, "+2", true},
        {tvkINT, "0x10", false},
    };
    for (const Row& row : rows) {
        // Sixteen doubles hold the largest type parsed here, a matrix, and are aligned strictly
        // enough for the smaller ones.
        double out[16];
        EXPECT_EQ(tvk_parameter_parse_text(row.type, row.text, out), row.ok)
            << row.type << " \"" << row.text << "\"";
    }
    // Nonzero text is normalised, so "5" is stored as 1 and not as 5.
    int32_t b = 0;
    ASSERT_TRUE(tvk_parameter_parse_text(tvkBOOLEAN, "5", &b));
    EXPECT_EQ(b, 1);
}

TEST(DefsParameterValue, hint_limits_parse_only_when_well_formed)
{
    struct Row {
        const char* help;
        bool ok;
        double lo, hi;
    };
    // The dash is both the hint's delimiter and a minus sign: in "-limits,-10,-1-" the last dash
    // closes the hint while the two after the commas belong to the numbers. Without the closing
    // dash the hint is refused.
    const Row rows[] = {
        {"-limits,0,1-", true, 0, 1},
        {"-spin,0,5,1- -limits,-10,-1-", true, -10, -1},
        {"-color- -limits,0.5,1e6- -adv-", true, 0.5, 1e6},
        {"-limits,0-", false, 0, 0},
        {"-limits,a,b-", false, 0, 0},
        {"-limits,1,2", false, 0, 0},
        {"", false, 0, 0},
        {nullptr, false, 0, 0},
    };
    for (const Row& row : rows) {
        double lo = -99, hi = -99;
        EXPECT_EQ(tvk_hint_limits(row.help, &lo, &hi), row.ok) << (row.help ? row.help : "null");
        if (row.ok) {
            EXPECT_DOUBLE_EQ(lo, row.lo);
            EXPECT_DOUBLE_EQ(hi, row.hi);
        }
    }
    EXPECT_TRUE(tvk_hint_has("-noshow- -tex-", "-tex-"));
    EXPECT_FALSE(tvk_hint_has("-noshow-", "-show-x"));
    EXPECT_FALSE(tvk_hint_has(nullptr, "-tex-"));
}

// The GUI runs with the user's locale; a decimal comma must not break the tables' texts.
TEST(DefsParameterValue, numbers_parse_the_same_under_a_decimal_comma_locale)
{
    // Copied into a string because later setlocale calls may overwrite the buffer behind the
    // returned pointer.
    std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma_locale = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            comma_locale = name;
            break;
        }
    // scripts/setup generates de_DE.UTF-8; without it this guard would silently stop guarding.
    ASSERT_NE(comma_locale, nullptr) << "no decimal-comma locale installed: run scripts/setup";
    const char decimal_point = *std::localeconv()->decimal_point;

    float colour[3] = {};
    bool parsed = tvk_parameter_parse_text(tvkCOLOR, "0.25 0.5 1.5", colour);
    double lo = 0, hi = 0;
    bool limits = tvk_hint_limits("-limits,0.5,2.5-", &lo, &hi);
    // Restored before the assertions below, since a failing ASSERT returns from the test at once
    // and would leave the comma locale active for later tests.
    std::setlocale(LC_NUMERIC, previous.c_str());

    // Proves the locale really used a comma while parsing; otherwise the checks below would pass
    // without testing anything.
    ASSERT_EQ(decimal_point, ',') << comma_locale;
    ASSERT_TRUE(parsed);
    EXPECT_FLOAT_EQ(colour[2], 1.5f);
    ASSERT_TRUE(limits);
    EXPECT_DOUBLE_EQ(hi, 2.5);
}
