// What the preferences tests share: the application object, a configuration in a scratch
// folder attached to the context, the scripted prompt service, a keyring in memory and a
// render API that records settings writes.
#pragma once
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VPasswordStore.h"
#include "VScriptedPromptService.h"
#include "render_api/tvkRT_api_base.h"
#include "tvkRT_settings.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

class MemoryKeyring : public VPasswordStore
{
  public:
    bool isAvailable() override { return available; }
    std::optional<QString> read(const QString& service, const QString& key) override;
    bool write(const QString& service, const QString& key, const QString& password) override;
    bool remove(const QString& service, const QString& key) override;

    bool available = false;
    QMap<QString, QString> entries;
};

// Keeps a settings record, answers reads from it and records every write.
class SettingsRecordingApi : public tvkRT_api_base
{
  public:
    SettingsRecordingApi();
    ~SettingsRecordingApi() override;

    struct Write {
        uint32_t mask;
        int extra;
        tvkRT_settings value;
    };

    bool get_settings(tvkRT_settings* out, tvkRT_settings_mask mask, int extra) override;
    bool set_settings(const tvkRT_settings* in, tvkRT_settings_mask mask, int extra) override;
    bool set_environment(const char* path, bool force) override;

    bool fastUpdates = false;
    bool animationOrdering = false;
    std::vector<Write> writes;
    std::vector<std::string> environments;
};

class PreferencesTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& relative) const { return root.filePath(relative); }
    // A folder under the scratch folder, made when missing.
    QString folder(const QString& relative) const;
    // Hands the next modal dialog to `act` once its event loop runs (the test opens it
    // right after this call; `act` must close it).
    static void whenModalShows(std::function<void(QWidget*)> act);

    QTemporaryDir root;
    // The application context the pages are given.
    VContext* context = VContext::instance();
    std::unique_ptr<VConfigurationContext> config;
    VScriptedPromptService prompts;
    MemoryKeyring keyring;
    SettingsRecordingApi api;
};
