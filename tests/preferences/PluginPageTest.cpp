/*
 * Tests the plug-in page together with a real plug-in host that loads small test libraries copied
 * into a temporary folder. The host gets its folder and the stored switches from the installed
 * services, so these must be in place before startHost(). refreshList() then fills the list, and a
 * click is imitated by changing an item's check state and calling onPluginClicked(). The results
 * are read from the plug-in object, the stored states and the detail widgets.
 */
#include "PreferencesTestSupport.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VPlugin.h"
#include "VPluginContext.h"
#include "VPluginPage.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace
{

// The host reads its folder and the stored switches through the services.
class PluginServices : public VContextServices
{
  public:
    // Warnings and information go into one list as "title: text", so a test can count the messages
    // and search them without a message box blocking it.
    void warning(const QString& title, const QString& text) override { messages << title + ": " + text; }
    void information(const QString& title, const QString& text) override { messages << title + ": " + text; }
    VCoreConfiguration configuration() const override { return config; }
    VPluginStates pluginStates() const override { return states; }
    // What the host stores is also what pluginStates() returns next, so a switch lasts as it would
    // in a settings file.
    void storePluginStates(const VPluginStates& stored) override { states = stored; }

    VCoreConfiguration config;
    VPluginStates states;
    QStringList messages;
};

class PluginPage : public PreferencesTest
{
  protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // The folder is set before the services are installed, so the host never sees an empty
        // path.
        services.config.pluginFolder = path("plugins");
        VContextServices::install(&services);
    }
    void TearDown() override
    {
        // The order matters: the global context drops its pointer first, then the host is
        // destroyed while the services it reads from are still installed, and only then are the
        // services removed.
        VContext::instance()->setPlugins(nullptr);
        host.reset();
        VContextServices::install(nullptr);
        PreferencesTest::TearDown();
    }
    // Copies a test plug-in into the scanned folder (or below it, in `subFolder`).
    QString install(const QString& name)
    {
        // The libraries go into the "64" folder below the plug-in folder. For "withsettings" the
        // result is plugins/64/libwithsettings.so.
        const QString target = path("plugins/64");
        QDir().mkpath(target);
        const QString file = QStringLiteral("lib%1.so").arg(name);
        const QString copy = QDir(target).filePath(file);
        // QFile::copy() does not overwrite, so installing the same name twice in one test makes
        // this check fail.
        EXPECT_TRUE(QFile::copy(QStringLiteral(PREFERENCES_TEST_PLUGIN_DIR "/") + file, copy));
        return copy;
    }
    void startHost()
    {
        host = std::make_unique<VPluginContext>(VContext::instance());
        VContext::instance()->setPlugins(host.get());
    }
    static QListWidgetItem* itemNamed(VPluginPage& page, const QString& name)
    {
        // Only the whole text matches. If there is no such item the result is null, which tests
        // check before they use it.
        const auto found = page.pluginList()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    template <typename T> static T* child(VPluginPage& page, const char* name)
    {
        T* found = page.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    PluginServices services;
    std::unique_ptr<VPluginContext> host;
};

TEST_F(PluginPage, WithoutPluginsTheListIsEmptyAndNoDetailsShow)
{
    startHost();
    VPluginPage page(context);
    page.refreshList();
    page.show();
    EXPECT_EQ(page.pluginList()->count(), 0);
    // The page itself is shown, so a hidden group means that the page hid it because nothing is
    // selected.
    EXPECT_FALSE(child<QGroupBox>(page, "details")->isVisible());
}

TEST_F(PluginPage, RefreshFindsLibrariesAddedSinceTheStart)
{
    startHost();
    // The host scans while the folder is still empty, and the library arrives afterwards. Only a
    // new scan made by refreshList() can find it.
    host->loadPlugins();
    install("withsettings");
    VPluginPage page(context);
    page.refreshList();
    ASSERT_EQ(page.pluginList()->count(), 1);
    QListWidgetItem* item = page.pluginList()->item(0);
    EXPECT_EQ(item->text(), "With settings");
    // The item shows the plug-in's name but carries its id in the user role, which ties the row to
    // the plug-in.
    EXPECT_EQ(item->data(Qt::UserRole).toString(), "test.withsettings");
    // No switch was stored for this plug-in, so it counts as enabled.
    EXPECT_EQ(item->checkState(), Qt::Checked);
}

TEST_F(PluginPage, APluginOfTheWrongVersionStaysUnchecked)
{
    // Its record is not read: it is known by its path and the digest of its file name.
    const QString oldVersionId = QStringLiteral("0fcf22cde48c728e1c269c892cfc1e51c0d3f0bd");
    const QString path = install("oldversion");
    services.states.enabled[oldVersionId] = false;
    startHost();
    VPluginPage page(context);
    page.refreshList();
    // With no name read from the library, the list shows the full file path as the item's text.
    QListWidgetItem* item = itemNamed(page, path);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->checkState(), Qt::Unchecked);
    // Messages from the scan are dropped, so the count below covers the click alone.
    services.messages.clear();
    // A real click flips the box before the page hears of it. The page has to refuse the plug-in
    // and set the box back itself.
    item->setCheckState(Qt::Checked);
    page.onPluginClicked(item);
    EXPECT_EQ(item->checkState(), Qt::Unchecked);
    ASSERT_EQ(services.messages.size(), 1);
    EXPECT_TRUE(services.messages[0].contains("Version mismatch. Cannot load plugin"))
        << services.messages[0].toStdString();
    // The default is true, so this passes only if the entry exists and is still false. The failed
    // attempt must not have switched it on.
    EXPECT_FALSE(services.states.enabled.value(oldVersionId, true));
}

TEST_F(PluginPage, SwitchingOffAndOnActsAtOnceAndIsStored)
{
    install("withsettings");
    startHost();
    VPluginPage page(context);
    page.refreshList();
    QListWidgetItem* item = itemNamed(page, "With settings");
    ASSERT_NE(item, nullptr);
    VPlugin* plugin = host->findPlugin("test.withsettings", 0);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->isEnabled());

    item->setCheckState(Qt::Unchecked);
    page.onPluginClicked(item);
    EXPECT_FALSE(plugin->isEnabled());
    // Here and below the default is the opposite of the expected value, so a missing entry fails
    // the test instead of passing as a stored one.
    EXPECT_FALSE(services.states.enabled.value("test.withsettings", true));
    EXPECT_EQ(child<QLabel>(page, "status")->text(), "Unloaded");

    item->setCheckState(Qt::Checked);
    page.onPluginClicked(item);
    EXPECT_TRUE(plugin->isEnabled());
    EXPECT_TRUE(services.states.enabled.value("test.withsettings", false));
}

// Loaded, enabled or auto-loaded, and with capability 1: only then the "Settings" button.
TEST_F(PluginPage, SettingsButtonShowsOnlyForALoadedPluginWithASettingsDialog)
{
    install("withsettings");
    install("nosettings");
    startHost();
    VPluginPage page(context);
    page.refreshList();
    page.show();
    auto* settings = child<QPushButton>(page, "settings");

    VPlugin* with = host->findPlugin("test.withsettings", 0);
    page.pluginList()->setCurrentItem(itemNamed(page, "With settings"));
    EXPECT_TRUE(child<QGroupBox>(page, "details")->isVisible());
    // Whether the host has already loaded the library is left open at this point; the button just
    // has to agree with the plug-in's state.
    EXPECT_EQ(settings->isVisible(), with->isLoaded());
    with->instance(); // loads it
    // The library was loaded behind the page's back. A click with the box unchanged makes the page
    // read the state again and leaves the plug-in enabled.
    page.onPluginClicked(itemNamed(page, "With settings"));
    EXPECT_EQ(child<QLabel>(page, "status")->text(), "Loaded");
    EXPECT_TRUE(settings->isVisible());

    // This plug-in is loaded as well, so the only thing that can hide the button is its lack of a
    // settings dialog.
    host->findPlugin("test.nosettings", 0)->instance();
    page.pluginList()->setCurrentItem(itemNamed(page, "No settings"));
    EXPECT_EQ(child<QLabel>(page, "status")->text(), "Loaded");
    EXPECT_FALSE(settings->isVisible());

    // Switched off, the plug-in is unloaded and offers nothing.
    QListWidgetItem* item = itemNamed(page, "With settings");
    page.pluginList()->setCurrentItem(item);
    item->setCheckState(Qt::Unchecked);
    page.onPluginClicked(item);
    EXPECT_FALSE(settings->isVisible());
}

// Long texts are shortened to 380 pixels at opposite ends: the id loses its end, while the file
// path loses its beginning and keeps the file name. The tool tips hold both in full.
TEST_F(PluginPage, TheIdShowsItsBeginningAndTheFileItsEnd)
{
    const QString library = install("longid");
    startHost();
    VPluginPage page(context);
    page.refreshList();
    page.pluginList()->setCurrentRow(0);
    auto* id = child<QLabel>(page, "id");
    auto* file = child<QLabel>(page, "file");
    const QString fullId = QString::fromLatin1(PREFERENCES_TEST_LONG_ID);
    EXPECT_EQ(id->toolTip(), fullId);
    // The expected text is worked out with the label's own font, so the test does not depend on
    // the fonts installed.
    EXPECT_EQ(id->text(), QFontMetrics(id->font()).elidedText(fullId, Qt::ElideRight, 380));
    EXPECT_TRUE(id->text().startsWith("test.")) << id->text().toStdString();
    // Makes sure the id is really too long for the label; otherwise the comparison above would
    // hold without any shortening.
    EXPECT_NE(id->text(), fullId);
    EXPECT_EQ(file->toolTip(), library);
    EXPECT_EQ(file->text(), QFontMetrics(file->font()).elidedText(library, Qt::ElideLeft, 380));
    EXPECT_TRUE(file->text().endsWith("liblongid.so"));
}

} // namespace
