// Services of the application core answered by the test: messages are recorded, exit
// unwinds to the test instead of ending the process, and the configuration is a plain record.
#pragma once
#include "VContext.h"
#include "VContextServices.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

struct ExitCalled {
    int code;
};

class TestServices : public VContextServices
{
  public:
    struct Message {
        QString title;
        QString text;
    };

    void critical(const QString& title, const QString& text) override { messages.push_back({title, text}); }
    void warning(const QString& title, const QString& text) override { messages.push_back({title, text}); }
    void exitProcess(int code) override { throw ExitCalled{code}; }
    void applyStyleSheet(const QString& sheet) override { styleSheet = sheet; }
    void setDisplayGamma(float gamma) override { displayGamma = gamma; }
    VConfigurationContext* createConfiguration(int majorVersion, VCloudPlugin* plugin) override
    {
        ++configurationsMade;
        configurationVersion = majorVersion;
        cloudPlugin = plugin;
        return nullptr;
    }
    VCoreConfiguration configuration() const override { return config; }
    void storeDefaultResolution(int width, int height) override
    {
        storedWidth = width;
        storedHeight = height;
    }
    void storeMaterialHdrImage(const QString& path) override { config.materialHdrImage = path; }

    std::vector<Message> messages;
    VCoreConfiguration config;
    QString styleSheet;
    float displayGamma = 0.0f;
    int configurationsMade = 0;
    int configurationVersion = 0;
    VCloudPlugin* cloudPlugin = nullptr;
    int storedWidth = 0;
    int storedHeight = 0;
};

// The services above, keeping the configuration's plug-in states as the program's
// configuration does.
class PluginStateServices : public TestServices
{
  public:
    VPluginStates pluginStates() const override { return states; }
    void storePluginStates(const VPluginStates& stored) override { states = stored; }
    VPluginStates states;
};

// Installs the services and starts from a fresh application context; removes both after.
class ContextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        VContextServices::install(&services);
        VContext::destroyInstance();
        context = VContext::instance();
        context->setApplicationFolder(QStringLiteral(VISTREL_PROGRAM_DIR));
    }
    void TearDown() override
    {
        VContext::destroyInstance();
        VContextServices::install(nullptr);
    }

    QString scratchPath(const QString& name) const { return scratch.filePath(name); }

    TestServices services;
    QTemporaryDir scratch;
    VContext* context = nullptr;
};
