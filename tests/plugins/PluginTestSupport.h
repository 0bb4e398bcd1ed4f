// Plug-in tests: a configuration answered in memory, messages recorded, and the test plug-in
// libraries copied into a plug-in folder of the test's own.
#pragma once
#include "TestPrinting.h"
#include "VContextServices.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

class PluginTestServices : public VContextServices
{
  public:
    struct Message {
        QString kind;
        QString title;
        QString text;
    };

    void critical(const QString& title, const QString& text) override
    {
        messages.push_back({"critical", title, text});
    }
    void warning(const QString& title, const QString& text) override
    {
        messages.push_back({"warning", title, text});
    }
    void information(const QString& title, const QString& text) override
    {
        messages.push_back({"information", title, text});
    }
    VCoreConfiguration configuration() const override { return config; }
    VPluginStates pluginStates() const override { return states; }
    void storePluginStates(const VPluginStates& stored) override { states = stored; }
    void saveConfiguration() override { ++saves; }

    QStringList texts(const QString& kind) const;

    VCoreConfiguration config;
    VPluginStates states;
    std::vector<Message> messages;
    int saves = 0;
};

// Installs the services over a scratch plug-in folder; the test plug-ins named are copied into
// its "64" folder under their library names ("generic" -> "libgeneric.so").
class PluginTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    QString pluginFolder() const { return scratch.filePath(QStringLiteral("plugins")); }
    QString folder64() const { return pluginFolder() + QStringLiteral("/64"); }
    // Copies the test plug-in into dir (default: the 64-bit folder); its path there.
    QString install(const QString& name, const QString& dir = {});
    // The call log of the library at path (loaded by then), cleared by clearLog.
    static QStringList log(const QString& path);
    static void clearLog(const QString& path);
    static void setReady(const QString& path, bool ready);
    static void closeWindowByUser(const QString& path);

    PluginTestServices services;
    QTemporaryDir scratch;
};
