// The display transforms: sRGB images and the lookup table carried into profiles that Little
// CMS writes for the test, and the cases where the image passes unchanged.
#include "VColorManagement.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// A profile file in a scratch folder of its own, removed with the fixture.
class ColorManagementTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vistrel-cms-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        for (const std::string& file : files)
            std::remove(file.c_str());
        rmdir(folder.c_str());
    }

    std::string save(cmsHPROFILE profile, const char* name)
    {
        const std::string file = folder + "/" + name;
        EXPECT_TRUE(cmsSaveProfileToFile(profile, file.c_str()));
        cmsCloseProfile(profile);
        files.push_back(file);
        return file;
    }

    // sRGB's red and blue primaries, green moved to (0.21, 0.71), D65 white, gamma 2.2.
    std::string widerGreenProfile()
    {
        cmsCIExyY white;
        cmsWhitePointFromTemp(&white, 6504);
        const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
        cmsToneCurve* curves[3] = {gamma, gamma, gamma};
        cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
        cmsFreeToneCurve(gamma);
        return save(profile, "wide-green.icc");
    }

    std::string folder;
    std::vector<std::string> files;
};

} // namespace

TEST_F(ColorManagementTest, PureRedIsCarriedIntoTheLoadedProfile)
{
    VColorManagement management;
    ASSERT_TRUE(management.loadProfile(widerGreenProfile().c_str()));
    management.setEnabled(true);
    // Worked by hand from the primaries: sRGB red is (0.7151, 0, 0) linear in this space,
    // 0.7151^(1/2.2) x 255 = 219.
    const unsigned char image[] = {255, 0, 0, 0, 0, 0, 255, 255, 255};
    const unsigned char* shown = management.transformImage(image, 3, 1);
    ASSERT_NE(shown, image);
    EXPECT_NEAR(shown[0], 219, 2);
    // Zero but for the file's fixed-point primaries: a linear residue near 1e-5, which the
    // curve's steep start near black lifts to a few codes.
    EXPECT_NEAR(shown[1], 0, 3);
    EXPECT_NEAR(shown[2], 0, 3);
    // Black and white stay where they are: both profiles share white and black.
    for (int c = 3; c < 6; ++c)
        EXPECT_EQ(shown[c], 0);
    for (int c = 6; c < 9; ++c)
        EXPECT_NEAR(shown[c], 255, 1);
}

TEST_F(ColorManagementTest, ImagesPassUnchangedWithoutProfileOrWhenOff)
{
    const unsigned char image[] = {255, 0, 0, 10, 200, 30};
    VColorManagement noProfile;
    noProfile.setEnabled(true);
    EXPECT_EQ(noProfile.transformImage(image, 2, 1), image);

    VColorManagement off;
    ASSERT_TRUE(off.loadProfile(widerGreenProfile().c_str()));
    EXPECT_EQ(off.transformImage(image, 2, 1), image);
    off.setEnabled(true);
    EXPECT_NE(off.transformImage(image, 2, 1), image);

    // A file that is no profile loads nothing, and the image passes again.
    const std::string junk = folder + "/junk.icc";
    files.push_back(junk);
    std::FILE* file = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a profile", file);
    std::fclose(file);
    EXPECT_FALSE(off.loadProfile(junk.c_str()));
    EXPECT_EQ(off.transformImage(image, 2, 1), image);
    float table[3];
    EXPECT_FALSE(off.make_CLUT(table));
}

TEST_F(ColorManagementTest, TheTableToSrgbIsTheGridRedFastest)
{
    VColorManagement management;
    ASSERT_TRUE(management.loadProfile(save(cmsCreate_sRGBProfile(), "srgb.icc").c_str()));
    constexpr int n = VColorManagement::ClutSize;
    std::vector<float> table(size_t(n) * n * n * 3, -1.0f);
    ASSERT_TRUE(management.make_CLUT(table.data()));
    double worst = 0.0;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const float* rgb = &table[((size_t(b) * n + g) * n + r) * 3];
                const double expected[3] = {r / 32.0, g / 32.0, b / 32.0};
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::fabs(rgb[c] - expected[c]));
            }
    EXPECT_LT(worst, 1e-3);
}

TEST_F(ColorManagementTest, TheTableFollowsTheLoadedProfile)
{
    VColorManagement management;
    ASSERT_TRUE(management.loadProfile(save(cmsCreate_sRGBProfile(), "srgb.icc").c_str()));
    constexpr int n = VColorManagement::ClutSize;
    std::vector<float> table(size_t(n) * n * n * 3);
    ASSERT_TRUE(management.make_CLUT(table.data()));
    const int before = management.profileGeneration();

    // Another profile: the corner of pure red (r = 32, g = b = 0) now holds the byte test's
    // value, 0.7151 linear in the wider space.
    ASSERT_TRUE(management.loadProfile(widerGreenProfile().c_str()));
    EXPECT_NE(management.profileGeneration(), before);
    ASSERT_TRUE(management.make_CLUT(table.data()));
    const float* red = &table[(n - 1) * 3];
    EXPECT_NEAR(red[0], std::pow(0.7151, 1 / 2.2), 0.005);
    EXPECT_NEAR(red[1], 0.0, 0.01);
    EXPECT_NEAR(red[2], 0.0, 0.01);
}
