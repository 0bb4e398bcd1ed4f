/*
 * Gives preferences tests an isolated place to run: one application for the whole run and fresh
 * fakes for each test. The application starts in a global test environment, ahead of the first
 * fixture. Each fixture then puts its own prompt service, keyring, configuration and render API
 * into process-wide slots and takes them out again before those members are destroyed. The fakes
 * keep plain records that a test fills beforehand or reads afterwards.
 */
#include "ScratchHomeApplication.h"
#include "PreferencesTestSupport.h"

#include "VContext.h"
#include "VEditFolder.h"
#include "VInterfacePage.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>

#include <cstring>

namespace
{

// The application, with the user's data and settings folders in a scratch folder.
class PreferencesEnvironment : public testing::Environment
{
  public:
    void SetUp() override
    {
        application.start();
        VContext::instance()->buildLanguageTable();
    }
    void TearDown() override { application.stop(); }

  private:
    ScratchHomeApplication application{"vistrel_preferences_test"};
};

// Googletest takes ownership of the environment, so nothing here deletes it. Registration happens
// during static initialization, ahead of RUN_ALL_TESTS.
const auto* registered = testing::AddGlobalTestEnvironment(new PreferencesEnvironment);

} // namespace

std::optional<QString> MemoryKeyring::read(const QString& service, const QString& key)
{
    const QString id = service + QLatin1Char('/') + key;
    // Tells a missing entry (no value) from one stored with an empty password (an empty string).
    if (!entries.contains(id))
        return std::nullopt;
    return entries.value(id);
}

bool MemoryKeyring::write(const QString& service, const QString& key, const QString& password)
{
    entries[service + QLatin1Char('/') + key] = password;
    return true;
}

bool MemoryKeyring::remove(const QString& service, const QString& key)
{
    entries.remove(service + QLatin1Char('/') + key);
    return true;
}

SettingsRecordingApi::SettingsRecordingApi() : tvkRT_api_base(tvkRT_create_api()) {}

SettingsRecordingApi::~SettingsRecordingApi()
{
    tvkRT_free_api(inner());
}

// Fills in only the fields the mask asks for and leaves the rest of `out` as the caller had it;
// `extra` counts only together with RTSET_EXTRA.
bool SettingsRecordingApi::get_settings(tvkRT_settings* out, tvkRT_settings_mask mask, int extra)
{
    if (mask & RTSET_FAST_UPDATES)
        out->fast_updates = fastUpdates;
    if ((mask & RTSET_EXTRA) && extra == RTX_ANIMATION_ORDERING)
        out->extra.b = animationOrdering;
    return true;
}

bool SettingsRecordingApi::set_settings(const tvkRT_settings* in, tvkRT_settings_mask mask, int extra)
{
    writes.push_back({uint32_t(mask), extra, *in});
    return true;
}

bool SettingsRecordingApi::set_environment(const char* path, bool)
{
    environments.emplace_back(path);
    return true;
}

void PreferencesTest::SetUp()
{
    ASSERT_TRUE(root.isValid());
    // QSettings().clear() empties only the primary location and not the fallbacks, so the system
    // scope is pointed at the scratch folder as well.
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, path(QStringLiteral("settings")));
    QSettings().clear();
    QDir().mkpath(path(QStringLiteral("app")));
    QDir().mkpath(path(QStringLiteral("env/Vistrel 5")));
    qputenv("VISTREL5", path(QStringLiteral("env")).toUtf8());
    VPromptService::install(&prompts);
    VPasswordStore::install(&keyring);
    config = std::make_unique<VConfigurationContext>(5, path(QStringLiteral("app")));
    config->setSaveOnExit(false);
    config->createLibraryFolders(); // as the program does at start
    VContext::instance()->setConfiguration(config.get());
    VContext::instance()->setRealtimeApi(&api);
    VEditFolder::setWritabilityProbe([](const QString&) { return true; });
    VInterfacePage::setSpaceNavigatorProbe([] { return true; });
}

void PreferencesTest::TearDown()
{
    // The slots hold pointers to members of this fixture, which die soon after TearDown, so they
    // are emptied first. The style sheet belongs to the shared application and would otherwise
    // carry over into the next test.
    VContext::instance()->setConfiguration(nullptr);
    VContext::instance()->setRealtimeApi(nullptr);
    VEditFolder::setWritabilityProbe(nullptr);
    VPromptService::install(nullptr);
    VPasswordStore::install(nullptr);
    qApp->setStyleSheet(QString());
    qunsetenv("VISTREL5");
}

QString PreferencesTest::folder(const QString& relative) const
{
    const QString made = path(relative);
    QDir().mkpath(made);
    return made;
}

void PreferencesTest::whenModalShows(std::function<void(QWidget*)> prepare)
{
    // A zero timer fires when an event loop next runs, which is the dialog's own loop once the
    // test opens it. The callback is captured by value because this function has returned by then.
    QTimer::singleShot(0, [prepare] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        prepare(modal);
    });
}
