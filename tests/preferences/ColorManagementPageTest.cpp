/*
 * Tests the colour management page with a real colour management object and an sRGB profile that
 * Little CMS writes to disk for each test. Browsing changes only the path and status text on the
 * page; apply loads the profile and stores the options. The tests compare the page's widgets, the
 * configuration and the state of the management object at these stages.
 */
#include "PreferencesTestSupport.h"
#include "VColorManagement.h"
#include "VColorManagementPage.h"
#include "VContext.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <lcms2.h>

namespace
{

class ColorManagementPage : public PreferencesTest
{
  protected:
    // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without a
    // profile file on disk.
    void SetUp() override
    {
        PreferencesTest::SetUp();
        VContext::instance()->setColorManagement(&management);
        profile = path("srgb.icc");
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        ASSERT_TRUE(cmsSaveProfileToFile(srgb, profile.toUtf8().constData()));
        cmsCloseProfile(srgb);
    }
    void TearDown() override
    {
        // The context holds a plain pointer to a member of this fixture, so it is cleared before
        // the fixture is destroyed.
        VContext::instance()->setColorManagement(nullptr);
        PreferencesTest::TearDown();
    }
    template <typename T> static T* child(VColorManagementPage& page, const char* name)
    {
        T* found = page.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    VColorManagement management;
    QString profile;
};

TEST_F(ColorManagementPage, ShowsTheStoredProfileAndItsStatus)
{
    config->iccColorProfile = profile;
    config->enableColorManagement = true;
    VColorManagementPage page(context);
    EXPECT_TRUE(child<QGroupBox>(page, "management")->isChecked());
    EXPECT_EQ(child<QLineEdit>(page, "profile")->text(), profile);
    // The page has to show the very text the management object gives for this path, and the line
    // after it makes sure that text describes a profile and is not an error message.
    EXPECT_EQ(child<QPlainTextEdit>(page, "status")->toPlainText().toStdString(),
              management.getStatus(profile.toUtf8().constData()));
    EXPECT_TRUE(child<QPlainTextEdit>(page, "status")->toPlainText().contains("Color space: RGB"));
}

TEST_F(ColorManagementPage, StatusSaysWhyAProfileCannotBeUsed)
{
    // An empty path and an unreadable file get different messages, and the second one quotes the
    // path.
    EXPECT_EQ(management.getStatus(""), "No profile selected.");
    const std::string missing = path("missing.icc").toStdString();
    EXPECT_EQ(management.getStatus(missing.c_str()), "Cannot read the profile \"" + missing + "\".");
}

// The chooser's filter and a cancelled chooser that keeps the path.
TEST_F(ColorManagementPage, ACancelledChooserKeepsThePath)
{
    config->iccColorProfile = profile;
    VColorManagementPage page(context);
    // An empty list as the chooser's answer means that the user cancelled.
    prompts.files = {QStringList{}};
    page.fileBrowseClicked();
    EXPECT_EQ(prompts.log, QStringList{"open file: ICC profile: ICC profile (*.icc *.icm)"});
    EXPECT_EQ(child<QLineEdit>(page, "profile")->text(), profile);
    page.apply();
    EXPECT_EQ(config->iccColorProfile, profile);
    // Apply loads the profile that was already stored, even though no new one was chosen.
    EXPECT_TRUE(management.hasProfile());
}

TEST_F(ColorManagementPage, AChosenProfileIsLoadedOnApplyAndTheSwitchOnlySetsTheFlag)
{
    config->enableColorManagement = true;
    VColorManagementPage page(context);
    prompts.files = {QStringList{profile}};
    page.fileBrowseClicked();
    EXPECT_TRUE(child<QPlainTextEdit>(page, "status")->toPlainText().startsWith("Description:"));
    EXPECT_FALSE(management.hasProfile()); // only apply loads
    child<QGroupBox>(page, "management")->setChecked(false);
    child<QCheckBox>(page, "dialogGamma")->setChecked(false);
    child<QCheckBox>(page, "libraryGamma")->setChecked(false);
    page.apply();
    // Loading does not depend on the switch: the profile is loaded on apply while colour
    // management is turned off, so hasProfile and isEnabled differ here.
    EXPECT_TRUE(management.hasProfile());
    EXPECT_FALSE(management.isEnabled());
    EXPECT_FALSE(config->enableColorManagement);
    EXPECT_EQ(config->iccColorProfile, profile);
    EXPECT_FALSE(config->colorGammaCorrection);
    EXPECT_FALSE(config->colorLibraryGammaCorrection);
}

} // namespace
