/*
 * Checks the easing curves and the text form of times against tables of values worked out by hand.
 */
#include "VEase.h"
#include "VTime.h"

#include <gtest/gtest.h>

namespace
{

struct EaseCase {
    int kind;
    double t;
    double expected;
};

TEST(EaseTest, CurvesMatchTheirClosedForms)
{
    // With t = 0.25, kind 1 gives t² = 0.0625, kind 2 gives 1 - 0.75² = 0.4375 and kind 3 gives
    // 2t² = 0.125; t outside 0 to 1 gives the nearer end's value.
    const EaseCase cases[] = {
        {0, 0.25, 0.25},  {1, 0.25, 0.0625}, {2, 0.25, 0.4375}, {3, 0.25, 0.125}, {3, 0.5, 0.5},
        {3, 0.75, 0.875}, {1, 0.5, 0.25},    {2, 0.5, 0.75},    {0, -0.3, 0.0},   {1, -0.3, 0.0},
        {2, -1.0, 0.0},   {3, -0.01, 0.0},   {0, 1.7, 1.0},     {1, 1.01, 1.0},   {2, 2.0, 1.0},
        {3, 1.2, 1.0},    {4, 0.5, 0.0},     {-1, 0.3, 0.0},    {4, 1.5, 1.0},    {0, 0.0, 0.0},
    };
    for (const EaseCase& c : cases) {
        const auto kind = static_cast<VEase::Kind>(c.kind);
        EXPECT_DOUBLE_EQ(VEase::value(kind, c.t), c.expected) << "kind " << c.kind << " t " << c.t;
        EXPECT_DOUBLE_EQ(VEase(kind).value(c.t), c.expected) << "kind " << c.kind << " t " << c.t;
    }
}

TEST(EaseTest, InOutHalvesMeetContinuously)
{
    // The slope at the middle is 2, so this step changes the value by about 2e-9, within the
    // tolerance.
    const double below = VEase::value(VEase::EaseInOut, 0.5 - 1e-9);
    const double at = VEase::value(VEase::EaseInOut, 0.5);
    EXPECT_NEAR(below, at, 1e-8);
}

TEST(TimeTest, TextFormFillsEachField)
{
    // Hours run past 24, and 86399.9f is stored as 86399.8984375, hence 898 milliseconds.
    const struct {
        float seconds;
        const char* text;
    } cases[] = {
        {0.0f, "00:00:00:000"},      {3725.5f, "01:02:05:500"}, {360000.25f, "100:00:00:250"},
        {86399.9f, "23:59:59:898"},  {59.0f, "00:00:59:000"},   {60.0f, "00:01:00:000"},
        {3600.125f, "01:00:00:125"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VTime(c.seconds).toString().toStdString(), c.text) << c.seconds;
}

} // namespace
