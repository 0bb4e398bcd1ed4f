/*
 * Exercises the advanced preferences page against a real log context and import manager registered
 * in the application context. The tests follow one path: put values into the configuration, log or
 * engine stub, build the page, change its widgets by object name, call apply or cancel, then check
 * where the values went. Some settings end in the configuration, others in the engine interface,
 * the log, the user settings or the keyring. Several tests build a second page to see what a later
 * visit would show.
 */
#include "PreferencesTestSupport.h"
#include "VAdvancedPage.h"
#include "VColorGamma.h"
#include "VContext.h"
#include "VLogContext.h"
#include "tvkImport_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

namespace
{

class AdvancedPage : public PreferencesTest
{
  protected:
    // The base set-up runs first, and both objects are built on the context instance before being
    // registered with it. The context gets raw pointers while the fixture keeps ownership.
    void SetUp() override
    {
        PreferencesTest::SetUp();
        log = std::make_unique<VLogContext>(VContext::instance());
        VContext::instance()->setLog(log.get());
        imports = std::make_unique<tvkImport_manager>(VContext::instance());
        VContext::instance()->setImportManager(imports.get());
    }
    // The context must let go of both pointers here, because the fixture's members are destroyed
    // only after TearDown and would otherwise leave it with dangling pointers.
    void TearDown() override
    {
        VContext::instance()->setImportManager(nullptr);
        VContext::instance()->setLog(nullptr);
        PreferencesTest::TearDown();
    }
    template <typename T> static T* child(VAdvancedPage& page, const char* name)
    {
        T* found = page.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Reads through a fresh QSettings object, so the result is what the page stored and not a
    // value kept in the page or the import manager.
    static QVariant storedPort()
    {
        return QSettings(QSettings::UserScope, "Tarvik", "Vistrel 5").value("LiveLinkPort");
    }

    std::unique_ptr<VLogContext> log;
    std::unique_ptr<tvkImport_manager> imports;
};

// The type -1 stands for a configuration in which nothing was chosen yet. Opening the page
// resolves it to 1, and cancelling does not bring -1 back. The port text still shows the raw -1.
TEST_F(AdvancedPage, AFreshConfigurationShowsAutomaticProxyDetectionEvenWhenCancelled)
{
    ASSERT_EQ(config->proxyType, -1);
    {
        VAdvancedPage page(context);
        EXPECT_EQ(child<QComboBox>(page, "proxy")->currentText(), "Automatic proxy detection");
        EXPECT_EQ(child<QLineEdit>(page, "proxyPort")->text(), "-1");
        EXPECT_FALSE(child<QLineEdit>(page, "proxyHost")->isEnabled());
        EXPECT_FALSE(child<QLineEdit>(page, "proxyPort")->isEnabled());
        page.cancel();
    }
    EXPECT_EQ(config->proxyType, 1);
}

// Proxy type chosen, port text after it, host and port enabled.
TEST_F(AdvancedPage, ProxyTypeSetsThePortAndTheEdits)
{
    struct Case {
        int type;
        const char* port;
        bool enabled;
    };
    VAdvancedPage page(context);
    auto* port = child<QLineEdit>(page, "proxyPort");
    // The order of the cases matters. Types 2 and 3 put in their own port, while 0 and 1 leave the
    // text alone, so both expect the 1080 left behind by type 3. The last case returns to type 2
    // to show that 1080 is replaced by 8080 again.
    for (const Case& c : {Case{2, "8080", true}, Case{3, "1080", true}, Case{0, "1080", false},
                          Case{1, "1080", false}, Case{2, "8080", true}}) {
        SCOPED_TRACE(c.type);
        child<QComboBox>(page, "proxy")->setCurrentIndex(c.type);
        // Setting the index in code does not emit the activated signal, which Qt keeps for choices
        // by the user, so the handler is called directly as well.
        page.on_proxy_type(c.type);
        EXPECT_EQ(port->text(), c.port);
        EXPECT_EQ(port->isEnabled(), c.enabled);
        EXPECT_EQ(child<QLineEdit>(page, "proxyHost")->isEnabled(), c.enabled);
    }
}

TEST_F(AdvancedPage, ProxySettingsAreStoredAndThePasswordStaysOutOfSightAndOutOfTheFile)
{
    keyring.available = true;
    VAdvancedPage page(context);
    auto* password = child<QLineEdit>(page, "proxyPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(password->isEnabled());
    // The password edit follows the authentication box, not the proxy type, which is changed only
    // afterwards.
    child<QCheckBox>(page, "proxyAuth")->setChecked(true);
    EXPECT_TRUE(password->isEnabled());
    child<QComboBox>(page, "proxy")->setCurrentIndex(2);
    child<QLineEdit>(page, "proxyHost")->setText("proxy.example");
    child<QLineEdit>(page, "proxyPort")->setText("3128");
    child<QLineEdit>(page, "proxyUser")->setText("ada");
    password->setText("s3cret-proxy");
    page.apply();
    EXPECT_EQ(config->proxyType, 2);
    EXPECT_EQ(config->proxyHost, "proxy.example");
    EXPECT_EQ(config->proxyPort, 3128);
    EXPECT_EQ(config->proxyUsername, "ada");
    EXPECT_EQ(config->proxyPassword, "s3cret-proxy");
    EXPECT_TRUE(config->enableProxyAuthentication);

    // Apply changes the configuration in memory; the file is read after an explicit save. The
    // password has to be found in the keyring and nowhere in the file's bytes.
    ASSERT_TRUE(config->save());
    QFile file(config->filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret-proxy"));
    EXPECT_TRUE(keyring.entries.values().contains("s3cret-proxy"));
}

TEST_F(AdvancedPage, MemoryLimitIsEditedInMebibytes)
{
    struct Case {
        const char* typed;
        qint64 stored;
    };
    // The stored value is in bytes and the edit shows it shifted right by 20 bits: 67108864 >> 20
    // = 64. Typing 256 stores 256 * 1048576 = 268435456. A new page is built for each case, so its
    // first check also proves that the previous case's value is read back.
    config->maxOutputWindowMemory = 67108864;
    for (const Case& c : {Case{"256", 268435456}, Case{"32", 33554432}, Case{"1024", 1073741824}}) {
        VAdvancedPage page(context);
        EXPECT_EQ(child<QLineEdit>(page, "memory")->text(),
                  QString::number(config->maxOutputWindowMemory >> 20));
        child<QLineEdit>(page, "memory")->setText(c.typed);
        page.apply();
        EXPECT_EQ(config->maxOutputWindowMemory, c.stored) << c.typed;
    }
}

TEST_F(AdvancedPage, EngineFlagsAreSentOnlyWhenChanged)
{
    // The page takes the initial state of both boxes from the engine, and apply compares against
    // that state: with nothing touched, no write may be made.
    api.fastUpdates = true;
    api.animationOrdering = false;
    {
        VAdvancedPage page(context);
        EXPECT_TRUE(child<QCheckBox>(page, "fastUpdates")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(page, "ordering")->isChecked());
        page.apply();
        EXPECT_TRUE(api.writes.empty());
    }
    VAdvancedPage page(context);
    child<QCheckBox>(page, "fastUpdates")->setChecked(false);
    child<QCheckBox>(page, "ordering")->setChecked(true);
    page.apply();
    // Two changed boxes give two separate writes, fast updates first. The second goes through the
    // extra setting, where the extra field selects the option and value.extra.b carries its new
    // state.
    ASSERT_EQ(api.writes.size(), 2u);
    EXPECT_EQ(api.writes[0].mask, uint32_t(RTSET_FAST_UPDATES));
    EXPECT_EQ(api.writes[0].value.fast_updates, 0);
    EXPECT_EQ(api.writes[1].mask, uint32_t(RTSET_EXTRA));
    EXPECT_EQ(api.writes[1].extra, RTX_ANIMATION_ORDERING);
    EXPECT_EQ(api.writes[1].value.extra.b, 1);
}

TEST_F(AdvancedPage, PlainOptionsAndTheColourGammaAreApplied)
{
    // The configuration and the global gamma switch start out different, so the check after apply
    // shows that the configured value was passed on to the switch.
    config->colorGammaCorrection = false;
    VCOLOR::setEnableGammaCorrection(true);
    VAdvancedPage page(context);
    child<QCheckBox>(page, "graphicsEffects")->setChecked(false);
    child<QCheckBox>(page, "gloss")->setChecked(true);
    child<QCheckBox>(page, "linkMaterials")->setChecked(true);
    page.apply();
    EXPECT_FALSE(config->enableGpu);
    EXPECT_TRUE(config->useGlossInsteadOfRoughness);
    EXPECT_TRUE(config->linkDuplicateMaterials);
    EXPECT_FALSE(VCOLOR::isGammaCorrectionEnabled());
    // The gamma switch is static and outlives this test, so it is turned on again for the tests
    // that follow.
    VCOLOR::setEnableGammaCorrection(true);
}

TEST_F(AdvancedPage, LogSettingsGoToTheLog)
{
    // Log levels start at 1 and combo box rows at 0: threshold 2 is shown as row 1, and choosing
    // row 2 stores threshold 3.
    log->setThreshold(2);
    log->setShowCritical(false);
    log->setHistoryThreshold(500);
    VAdvancedPage page(context);
    auto* threshold = child<QComboBox>(page, "threshold");
    ASSERT_EQ(threshold->count(), 4);
    EXPECT_EQ(threshold->currentIndex(), 1);
    EXPECT_EQ(threshold->currentText(), VLogContext::levelName(2));
    EXPECT_EQ(child<QSpinBox>(page, "history")->value(), 500);
    threshold->setCurrentIndex(2);
    child<QCheckBox>(page, "showCritical")->setChecked(true);
    child<QSpinBox>(page, "history")->setValue(2000);
    page.apply();
    EXPECT_EQ(log->threshold(), 3);
    EXPECT_TRUE(log->showCritical());
    EXPECT_EQ(log->historyThreshold(), 2000u);
}

TEST_F(AdvancedPage, LiveLinkPortIsWrittenWithoutRestartingTheListener)
{
    config->enableLiveLinking = true;
    // The listener is started on 3141 before the page is built, which gives the later checks a
    // running port to compare with.
    imports->set_live_link(true, 3141);
    {
        VAdvancedPage page(context);
        EXPECT_EQ(child<QLineEdit>(page, "liveLinkPort")->text(), "3141");
        child<QLineEdit>(page, "liveLinkPort")->setText("4100");
        page.apply();
    }
    EXPECT_EQ(storedPort().toInt(), 4100);
    EXPECT_EQ(imports->live_link_port(), 3141); // not told again
    EXPECT_TRUE(imports->live_link_enabled());

    // A second page shows the stored 4100 although the listener is still on 3141. Switching live
    // linking off does reach the import manager at once, and its port then reads -1.
    VAdvancedPage page(context);
    EXPECT_EQ(child<QLineEdit>(page, "liveLinkPort")->text(), "4100");
    child<QCheckBox>(page, "liveLink")->setChecked(false);
    page.apply();
    EXPECT_FALSE(config->enableLiveLinking);
    EXPECT_FALSE(imports->live_link_enabled());
    EXPECT_EQ(imports->live_link_port(), -1);
}

} // namespace
