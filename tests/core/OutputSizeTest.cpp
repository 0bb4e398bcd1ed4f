// An output size typed into a width and a height field: the side typed holds, the other follows
// the aspect ratio while locked, and both stay as typed while unlocked.
#include "VOutputSize.h"

#include <vector>

#include <gtest/gtest.h>

namespace
{

struct Step {
    VOutputSize::Side side;
    int value;
};

} // namespace

TEST(OutputSize, TheSideTypedHoldsAndTheOtherFollowsOnlyWhileLocked)
{
    constexpr double wide = 1300.0 / 600.0;
    constexpr double view = 1082.0 / 720.0;
    struct Case {
        const char* what;
        double aspect;
        bool locked;
        std::vector<Step> steps;
        int width, height;
    } cases[] = {
        // 640 / 2.1667 = 295.4; 295 x 2.1667 = 639.2: leaving the height field must not give 639.
        {"width typed, height left as shown",
         wide,
         true,
         {{VOutputSize::Width, 640}, {VOutputSize::Height, 295}},
         640,
         295},
        {"height typed", view, true, {{VOutputSize::Height, 720}}, 1082, 720},
        {"height typed, width left as shown",
         view,
         true,
         {{VOutputSize::Height, 720}, {VOutputSize::Width, 1082}},
         1082,
         720},
        {"both typed, unlocked",
         view,
         false,
         {{VOutputSize::Width, 1280}, {VOutputSize::Height, 720}},
         1280,
         720},
        // 1000 / 1.7778 = 562.5: the half goes up.
        {"a half goes up", 16.0 / 9.0, true, {{VOutputSize::Width, 1000}}, 1000, 563},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VOutputSize size{800, 600, VOutputSize::Width};
        for (const Step& step : c.steps)
            size.type(step.side, step.value, c.aspect, c.locked);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(OutputSize, AValueAlreadyHeldTypesNothing)
{
    VOutputSize size{640, 295, VOutputSize::Width};
    EXPECT_FALSE(size.type(VOutputSize::Height, 295, 1300.0 / 600.0, true));
    EXPECT_EQ(size.lead, VOutputSize::Width);
    EXPECT_TRUE(size.type(VOutputSize::Height, 300, 1300.0 / 600.0, true));
    EXPECT_EQ(size.lead, VOutputSize::Height);
    EXPECT_EQ(size.width, 650);
}

TEST(OutputSize, ANewAspectKeepsTheSideTypedLast)
{
    VOutputSize size{800, 600, VOutputSize::Width};
    size.type(VOutputSize::Height, 500, 4.0 / 3.0, true);
    ASSERT_EQ(size.width, 667);
    size.follow(2.0);
    EXPECT_EQ(size.height, 500);
    EXPECT_EQ(size.width, 1000);
    // A view without an aspect ratio changes nothing.
    size.follow(0.0);
    EXPECT_EQ(size.width, 1000);
}
