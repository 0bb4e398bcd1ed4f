/*
 * Checks how the interface page maps stored settings to widgets and how apply() maps them back,
 * including stored values that no item matches. Theme choices reach the configuration at once,
 * while the other options wait for apply(), and some of those make it ask about a restart. The
 * tests share two process-wide settings: the application folder, which decides the languages on
 * offer, and the probe that tells whether a 3D mouse is present. Both are read when a page is
 * built, so they have to be set before that.
 */
#include "PreferencesTestSupport.h"
#include "FakeSpacenavd.h"
#include "VContext.h"
#include "VInterfacePage.h"
#include "space_navigator_device.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>

namespace
{

class InterfacePage : public PreferencesTest
{
  protected:
    // The application folder ships German alone.
    void SetUp() override
    {
        PreferencesTest::SetUp();
        QDir().mkpath(path("program/translations"));
        // Opening the file for writing creates it empty. That is enough, since the language list
        // only depends on the file being there.
        QFile german(path("program/translations/vistrel_de.qm"));
        ASSERT_TRUE(german.open(QIODevice::WriteOnly));
        VContext::instance()->setApplicationFolder(path("program"));
    }
    void TearDown() override
    {
        // The folder is kept in the global context and would otherwise reach tests that run later
        // in the same process.
        VContext::instance()->setApplicationFolder(QString());
        PreferencesTest::TearDown();
    }
    template <typename T> static T* child(VInterfacePage& page, const char* name)
    {
        T* found = page.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
};

// Stored key, language shown, key stored by apply().
TEST_F(InterfacePage, LanguageFallsBackToEnglish)
{
    struct Case {
        const char* stored;
        const char* shown;
        const char* applied;
    };
    // An empty key, an unknown one and "french", which has no translation file here, all end as
    // English. Applying then replaces the stored key with "english", so the fallback becomes
    // permanent.
    for (const Case& c : {Case{"", "English", "english"}, Case{"klingon", "English", "english"},
                          Case{"german", "German", "german"}, Case{"french", "English", "english"}}) {
        SCOPED_TRACE(c.stored);
        config->language = c.stored;
        VInterfacePage page(context);
        EXPECT_EQ(child<QComboBox>(page, "language")->currentText(), c.shown);
        page.apply();
        EXPECT_EQ(config->language, c.applied);
    }
    // A key replaced by the fallback is no choice of the user, so neither the language message nor
    // a restart question may appear.
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(InterfacePage, TheLanguageListOffersOnlyLanguagesWhoseTranslationsShip)
{
    VInterfacePage page(context);
    auto* languages = child<QComboBox>(page, "language");
    QStringList shown;
    for (int i = 0; i < languages->count(); ++i)
        shown << languages->itemText(i);
    // English is offered although the folder holds no file for it; every other entry needs its
    // translation.
    EXPECT_EQ(shown, (QStringList{"English", "German"}));
}

TEST_F(InterfacePage, ChoosingALanguageTellsToRestartAndStoresItsKeyOnApply)
{
    config->language = "english";
    VInterfacePage page(context);
    // The slot takes the displayed name, "German", while the configuration stores the lower-case
    // key. Until apply() runs, the stored key must stay as it was.
    page.languageSelected("German");
    EXPECT_EQ(prompts.log,
              QStringList{"information: Language change: Please restart Vistrel to change to language."});
    EXPECT_EQ(config->language, "english");
    page.apply();
    EXPECT_EQ(config->language, "german");
    // A new language only leads to an information message. It does not set the flag that makes the
    // program restart.
    EXPECT_FALSE(page.restartRequired());
}

TEST_F(InterfacePage, ThemeIsAppliedAtOnceAndAnUnknownSheetShowsCustom)
{
    // The sheet lies outside the built-in resources, so the page cannot match it to Light or Dark.
    // The inner block closes the file, and so flushes it, before the page is built.
    const QString sheetPath = path("mine.style");
    {
        QFile file(sheetPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("QWidget { color: red; }");
    }
    config->stylesheet = sheetPath;
    VInterfacePage page(context);
    auto* theme = child<QComboBox>(page, "theme");
    // The third item, "Custom", exists only when the stored sheet is an unknown one. With a
    // built-in sheet the list has two items.
    ASSERT_EQ(theme->count(), 3);
    EXPECT_EQ(theme->currentText(), "Custom");

    // The theme is written to the configuration by the slot itself; there is no apply() in this
    // test.
    page.themeSelected(1);
    EXPECT_EQ(config->stylesheet, ":/res/vistrel_dark.style");
    page.themeSelected(2);
    EXPECT_EQ(config->stylesheet, "");
    EXPECT_EQ(qApp->styleSheet(), "");
}

TEST_F(InterfacePage, LightAndDarkSheetsSelectTheirItems)
{
    config->stylesheet = ":/res/vistrel_dark.style";
    VInterfacePage page(context);
    auto* theme = child<QComboBox>(page, "theme");
    EXPECT_EQ(theme->count(), 2);
    EXPECT_EQ(theme->currentText(), "Dark");
}

// Stored level, item shown, level stored by apply().
TEST_F(InterfacePage, BackgroundBrightnessByValue)
{
    struct Case {
        int stored;
        const char* shown;
        int applied;
    };
    // Level 5 has no item and falls back to "Brightest", so applying turns it into -3. Levels that
    // do have an item, negative ones included, come back unchanged.
    for (const Case& c : {Case{5, "Brightest", -3}, Case{-3, "Brightest", -3}, Case{-1, "Bright", -1},
                          Case{0, "Normal", 0}, Case{2, "Darker", 2}, Case{3, "Darkest", 3}}) {
        SCOPED_TRACE(c.stored);
        config->backgroundBrightness = c.stored;
        VInterfacePage page(context);
        EXPECT_EQ(child<QComboBox>(page, "brightness")->currentText(), c.shown);
        page.apply();
        EXPECT_EQ(config->backgroundBrightness, c.applied);
    }
}

TEST_F(InterfacePage, OutlineLimitShowsOnlyForCustom)
{
    config->disableOutlineMode = 0;
    config->disableOutlineLimit = 250000;
    VInterfacePage page(context);
    // Without showing the page, isVisible() would be false for the field in each mode and the
    // checks below would prove nothing.
    page.show();
    auto* limit = child<QLineEdit>(page, "outlineLimit");
    EXPECT_FALSE(limit->isVisible());
    // The field is filled even while it is hidden, so switching to the custom mode starts from the
    // stored limit.
    EXPECT_EQ(limit->text(), "250000");
    // Mode 2 is the custom one. Selecting it only reveals the field; mode and limit are stored
    // together by apply().
    page.outlineSelected(2);
    EXPECT_TRUE(limit->isVisible());
    limit->setText("4000");
    page.apply();
    EXPECT_EQ(config->disableOutlineMode, 2);
    EXPECT_EQ(config->disableOutlineLimit, 4000);
    page.outlineSelected(1);
    EXPECT_FALSE(limit->isVisible());
}

TEST_F(InterfacePage, RestartOptionsAskAndAreStoredWhateverTheAnswer)
{
    config->experimentalFeatures = false;
    {
        VInterfacePage page(context);
        child<QCheckBox>(page, "experimental")->setChecked(true);
        // One answer is queued for the one question expected. After No the option is stored all
        // the same, and only the restart is dropped.
        prompts.answers = {VPromptService::No};
        page.apply();
        EXPECT_FALSE(page.restartRequired());
        ASSERT_EQ(prompts.log.size(), 1);
        EXPECT_EQ(prompts.log[0],
                  "question: Restart: Changes to preferences are not updated until Vistrel is "
                  "restarted.\nWould you like to restart now?");
        EXPECT_TRUE(config->experimentalFeatures);
    }
    {
        // A new page starts from the stored values, so the changed option now counts as unchanged.
        // The log stays at one entry.
        VInterfacePage page(context);
        page.apply();
        EXPECT_EQ(prompts.log.size(), 1);
    }
    {
        VInterfacePage page(context);
        // Toggling makes a change whatever the stored value is, so this step does not depend on
        // the default.
        child<QCheckBox>(page, "materialList")->toggle();
        prompts.answers = {VPromptService::Yes};
        page.apply();
        EXPECT_TRUE(page.restartRequired());
        EXPECT_EQ(prompts.log.size(), 2);
    }
}

TEST_F(InterfacePage, PlainOptionsAreStoredWithoutAQuestion)
{
    VInterfacePage page(context);
    child<QCheckBox>(page, "outlines")->setChecked(false);
    child<QCheckBox>(page, "undoCamera")->setChecked(true);
    child<QCheckBox>(page, "reverseScroll")->setChecked(true);
    page.apply();
    EXPECT_FALSE(config->showOpenglPreview);
    EXPECT_TRUE(config->undoCameraMovements);
    EXPECT_TRUE(config->reverseScrollingCameraDistance);
    // These options differ from the ones above in that apply() stores them without raising the
    // restart question or its flag.
    EXPECT_TRUE(prompts.log.isEmpty());
    EXPECT_FALSE(page.restartRequired());
}

TEST_F(InterfacePage, WithoutA3DMouseTheGroupIsDisabledButStored)
{
    // The replaced probe answers for the hardware, so the result does not depend on a device being
    // plugged in.
    VInterfacePage::setSpaceNavigatorProbe([] { return false; });
    config->spaceNavigatorMajorAxis = true;
    config->spaceNavigatorSensitivity = 0.25f;
    VInterfacePage page(context);
    EXPECT_FALSE(child<QGroupBox>(page, "spaceMouse")->isEnabled());
    // Disabling the group only blocks user input. Code can still change the box, and apply() must
    // store it and keep the sensitivity of 0.25.
    child<QCheckBox>(page, "majorAxis")->setChecked(false);
    page.apply();
    EXPECT_FALSE(config->spaceNavigatorMajorAxis);
    EXPECT_FLOAT_EQ(config->spaceNavigatorSensitivity, 0.25f);
}

} // namespace

TEST_F(InterfacePage, TheGroupFollowsTheConnected3DMouseDevice)
{
    // The probe is set for the whole class, so one installed by an earlier test would still answer
    // here. An empty function removes it.
    VInterfacePage::setSpaceNavigatorProbe({}); // the device answers
    {
        VInterfacePage page(context);
        EXPECT_FALSE(child<QGroupBox>(page, "spaceMouse")->isEnabled()); // no device at all
    }
    FakeSpacenavd daemon;
    // The daemon has to be waiting before the device is constructed, because the device connects
    // to it while being built.
    daemon.expectClient();
    space_navigator_device device(nullptr);
    ASSERT_TRUE(daemon.clientArrived());
    {
        VInterfacePage page(context);
        EXPECT_TRUE(child<QGroupBox>(page, "spaceMouse")->isEnabled());
    }
    daemon.hangUp();
    // The device notices the closed connection through the event loop. A few rounds are run by
    // hand, since no loop is running in the test.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // A new page is needed, because the group's state is decided when the page is built.
    VInterfacePage page(context);
    EXPECT_FALSE(child<QGroupBox>(page, "spaceMouse")->isEnabled());
}
