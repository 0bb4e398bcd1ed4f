/*
 * Runs the general preferences page against a shared configuration, scripted prompts and an API
 * that logs its writes. A test sets the stored values first, because the page fills its widgets
 * from them when it is built, then changes widgets found by object name and calls apply() to see
 * what is stored. Slots that Qt would call after user input are often called directly. The cloud
 * section is fed by a fake plug-in placed in the global context, which must be taken out again
 * before the fake is destroyed.
 */
#include "PreferencesTestSupport.h"
#include "VCloudPlugin.h"
#include "VContext.h"
#include "VGeneralPage.h"
#include "VLoftBayService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

namespace
{

// Keeps the service's state in public fields, so a test can preset what the page reads and inspect
// what the page wrote without any login or disk cache.
class FakeService : public VLoftBayService
{
  public:
    bool isLoggedIn() const override { return loggedIn; }
    QString userName() const override { return QStringLiteral("ada"); }
    void logout() override { loggedIn = false; }
    bool notifyImportStart() const override { return notifyStart; }
    bool notifyImportFinish() const override { return notifyFinish; }
    void setNotifyImportStart(bool on) override { notifyStart = on; }
    void setNotifyImportFinish(bool on) override { notifyFinish = on; }
    void cacheSizes(QMap<int, qint64>& sizes) const override { sizes = cache; }
    void clearCache(int kind) override { cleared.push_back(kind); }
    qint64 maxCacheSize() const override { return maxCache; }
    void setMaxCacheSize(qint64 bytes) override { maxCache = bytes; }

    bool loggedIn = true;
    bool notifyStart = false;
    bool notifyFinish = true;
    // Kind 0 is the figure for the whole cache and kind 1 the general part. Kind 2 has no entry on
    // purpose: the page has to show a missing kind as "0.00 B".
    QMap<int, qint64> cache{{0, 3 * 1048576}, {1, 1048576}};
    qint64 maxCache = 67108864;
    // Records the kinds in call order, so the test can tell which button cleared which cache.
    std::vector<int> cleared;
};

class FakePlugin : public VCloudPlugin
{
  public:
    // The cloud test runs with a service but no settings object, so the section has to fill itself
    // from service() alone.
    VCloudSettings* settings() override { return nullptr; }
    VLoftBayService* service() override { return &fake; }
    FakeService fake;
};

class GeneralPage : public PreferencesTest
{
  protected:
    std::unique_ptr<VGeneralPage> makePage() { return std::make_unique<VGeneralPage>(context); }
    // Looks a widget up by its Qt object name, so renaming one in the page breaks these tests. A
    // missing widget is reported with the name that was searched for.
    template <typename T> static T* child(VGeneralPage& page, const char* name)
    {
        T* found = page.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // The pause times sent to the render API, in order.
    std::vector<float> pausesSent() const
    {
        // Only writes that carry both the extra mask and this code count; other values sent by
        // apply() do not disturb the comparison.
        std::vector<float> sent;
        for (const auto& write : api.writes)
            if (write.mask == RTSET_EXTRA && write.extra == RTX_CODE_24)
                sent.push_back(write.value.extra.f);
        return sent;
    }
};

// Stored seconds, the item shown, the value applying stores, whether applying sends it.
TEST_F(GeneralPage, PauseTimeIsShownByRangesAndSentOnlyWhenItChanges)
{
    struct Case {
        int stored;
        const char* shown;
        int applied;
    };
    // A stored time selects the largest item that does not exceed it: 59 shows 45 seconds and 1799
    // shows 15 minutes. Times from 1 up to the first item are raised to 15 seconds, while zero and
    // negative values mean "Never". The pairs around each limit, such as 29 and 30, pin the
    // boundaries.
    const Case cases[] = {{-5, "Never", 0},       {0, "Never", 0},          {1, "15 seconds", 15},
                          {20, "15 seconds", 15}, {29, "15 seconds", 15},   {30, "30 seconds", 30},
                          {59, "45 seconds", 45}, {60, "1 minute", 60},     {299, "1 minute", 60},
                          {300, "5 minute", 300}, {1799, "15 minute", 900}, {3599, "30 minute", 1800},
                          {3600, "1 hour", 3600}, {7200, "1 hour", 3600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        config->pauseAfterSeconds = c.stored;
        // The API log is shared by all rounds of the loop, so writes from the previous case must
        // go before this one is judged.
        api.writes.clear();
        auto page = makePage();
        EXPECT_EQ(child<QComboBox>(*page, "pause")->currentText(), c.shown);
        page->apply();
        EXPECT_EQ(config->pauseAfterSeconds, c.applied);
        // Stored 20 becomes 15, so exactly one write of 15 is expected. Stored 30 stays 30, so
        // nothing may be sent. Even -5 counts as a change, because it is stored as 0.
        const std::vector<float> expected =
            c.applied == c.stored ? std::vector<float>{} : std::vector<float>{float(c.applied)};
        EXPECT_EQ(pausesSent(), expected);
    }
}

TEST_F(GeneralPage, PngShowsTheQualityInStepsOfTen)
{
    config->screenshotFormat = 0;
    config->screenshotCompression = 95;
    auto page = makePage();
    auto* format = child<QComboBox>(*page, "format");
    auto* slider = child<QSlider>(*page, "qualitySlider");
    auto* edit = child<QLineEdit>(*page, "quality");
    EXPECT_EQ(slider->value(), 95);
    EXPECT_EQ(slider->maximum(), 100);

    // Setting the index from code does not emit activated(), which Qt reserves for user choices,
    // so the slot is called by hand after it.
    format->setCurrentIndex(1);
    page->formatActivated("PNG");
    // PNG has eleven slider positions, 0 to 10, each worth ten points. The 95 is cut down and not
    // rounded: 95 / 10 gives step 9, shown as 90.
    EXPECT_EQ(edit->text(), "90");
    EXPECT_EQ(slider->value(), 9);
    EXPECT_EQ(slider->maximum(), 10);

    slider->setValue(4);
    EXPECT_EQ(edit->text(), "40");
    // Typed text is cut to its step too: 67 gives slider value 6, and the field is rewritten to 60
    // so both widgets agree.
    edit->setText("67");
    page->compressionEditChanged();
    EXPECT_EQ(slider->value(), 6);
    EXPECT_EQ(edit->text(), "60");

    // Going back to JPEG restores the fine scale but not the old 95. The quality continues from
    // the 60 left by the PNG steps, and that is what apply() stores.
    format->setCurrentIndex(0);
    page->formatActivated("JPEG");
    EXPECT_EQ(edit->text(), "60");
    EXPECT_EQ(slider->value(), 60);
    page->apply();
    EXPECT_EQ(config->screenshotCompression, 60);
    EXPECT_EQ(config->screenshotFormat, 0);
}

TEST_F(GeneralPage, StoredPngQualityOpensOnTheStep)
{
    // Here the format is already PNG when the page opens, so the step scale must be set up during
    // construction, without formatActivated().
    config->screenshotFormat = 1;
    config->screenshotCompression = 95;
    auto page = makePage();
    EXPECT_EQ(child<QLineEdit>(*page, "quality")->text(), "90");
    EXPECT_EQ(child<QSlider>(*page, "qualitySlider")->value(), 9);
}

TEST_F(GeneralPage, ChecksAndBackupDepthAreStoredAndTheDepthSurvivesTheFile)
{
    config->backupVersionCount = 5;
    auto page = makePage();
    child<QCheckBox>(*page, "welcome")->setChecked(false);
    child<QCheckBox>(*page, "autoUpdate")->setChecked(false);
    child<QCheckBox>(*page, "prompt")->setChecked(true);
    child<QCheckBox>(*page, "backup")->setChecked(true);
    child<QSpinBox>(*page, "backupDepth")->setValue(12);
    page->apply();
    EXPECT_FALSE(config->showWelcomeWindow);
    EXPECT_FALSE(config->enableAutoUpdate);
    EXPECT_TRUE(config->screenshotPromptFilename);
    EXPECT_TRUE(config->enableBackupVersions);
    EXPECT_EQ(config->backupVersionCount, 12);

    // A second configuration object loads the saved file, which shows that the depth of 12 was
    // really written and is not just held in memory.
    ASSERT_TRUE(config->save());
    VConfigurationContext reread(5, path("app"));
    reread.setSaveOnExit(false);
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.backupVersionCount, 12);
}

TEST_F(GeneralPage, EnvironmentBrowseTakesAChosenFileAndKeepsThePathWhenCancelled)
{
    config->materialHdrImage = "Materials 2k.hdr";
    auto page = makePage();
    auto* edit = child<QLineEdit>(*page, "environment");
    // An empty file list plays the part of a cancelled file dialog; the path in the field must
    // survive it.
    prompts.files = {QStringList{}};
    page->fileBrowseClicked();
    EXPECT_EQ(edit->text(), "Materials 2k.hdr");
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log[0].endsWith("Environment Image (*.hdz *.hdr *.exr *.dds)"))
        << prompts.log[0].toStdString();

    prompts.files = {QStringList{"/images/studio.hdr"}};
    page->fileBrowseClicked();
    EXPECT_EQ(edit->text(), "/images/studio.hdr");
    // The tool tip has to follow the text, so that a path too long for the field can still be read
    // in full.
    EXPECT_EQ(edit->toolTip(), "/images/studio.hdr");
    page->apply();
    EXPECT_EQ(config->materialHdrImage, "/images/studio.hdr");
}

TEST_F(GeneralPage, CloudSectionShowsTheServiceAndAppendsAnUnlistedCacheLimit)
{
    FakePlugin plugin;
    // 33554432 bytes are 32 MB, which is not among the four standard limits. The page therefore
    // appends a fifth item at index 4 and selects it, instead of changing the user's limit.
    plugin.fake.maxCache = 33554432;
    VContext::instance()->setCloudPlugin(&plugin);
    auto page = makePage();
    // A child widget reports isVisible() only when its window is shown, so the checks on the
    // logout button need this call.
    page->show();
    EXPECT_EQ(child<QLabel>(*page, "login")->text(), "Logged in as ada.");
    EXPECT_TRUE(child<QWidget>(*page, "logout")->isVisible());
    EXPECT_FALSE(child<QCheckBox>(*page, "notifyStart")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*page, "notifyFinish")->isChecked());
    EXPECT_EQ(child<QLabel>(*page, "cacheSizes")->text(),
              "Cache: 3.00 MB (general: 1.00 MB, application: 0.00 B)");
    auto* limit = child<QComboBox>(*page, "cacheLimit");
    ASSERT_EQ(limit->count(), 5);
    EXPECT_EQ(limit->itemText(0), "16 MB");
    EXPECT_EQ(limit->itemText(4), "32 MB");
    EXPECT_EQ(limit->currentIndex(), 4);

    // Immediate effects on the service.
    limit->setCurrentIndex(3);
    // Item 3 stands for 256 MB, 256 * 1048576 bytes. The service has the new limit before any
    // apply().
    EXPECT_EQ(plugin.fake.maxCache, 268435456);
    child<QCheckBox>(*page, "notifyStart")->setChecked(true);
    EXPECT_TRUE(plugin.fake.notifyStart);
    page->onLoftBayClearGeneralCache();
    page->onLoftBayClearAppCache();
    page->onLoftBayClearCache();
    // The general cache is kind 1, the application cache kind 2, and 0 clears the whole cache.
    EXPECT_EQ(plugin.fake.cleared, (std::vector<int>{1, 2, 0}));
    page->onLoftBayLogoutClicked();
    EXPECT_EQ(child<QLabel>(*page, "login")->text(), "Not logged in.");
    EXPECT_FALSE(child<QWidget>(*page, "logout")->isVisible());
    // The page goes first, while the plug-in it was built with is still registered. Then the
    // global pointer is cleared, because the plug-in is a local object that ends with this test.
    page.reset();
    VContext::instance()->setCloudPlugin(nullptr);
}

TEST_F(GeneralPage, WithoutCloudPluginTheSectionIsDisabled)
{
    auto page = makePage();
    page->show();
    // With no plug-in registered the section stays on the page but greyed out, and the login text
    // is the same as after a logout.
    EXPECT_FALSE(child<QWidget>(*page, "cloud")->isEnabled());
    EXPECT_EQ(child<QLabel>(*page, "login")->text(), "Not logged in.");
}

} // namespace
