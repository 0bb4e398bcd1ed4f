#pragma once

#include "VConfigurationContext.h"
#include "VPasswordStore.h"
#include "VPromptService.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Records every prompt; nothing may block in a test.
class RecordingPrompts : public VPromptService
{
  public:
    void showMessage(const Message& message, QWidget*) override { messages.push_back(message); }
    // Questions get their default button and are not recorded; only messages end up in the list.
    Button ask(const Question& question, QWidget*) override { return question.defaultButton; }
    std::optional<QString> askText(const TextRequest&, QWidget*) override { return std::nullopt; }

    std::vector<Message> messages;
};

// A keyring in memory. Unavailable unless the test switches it on.
class FakeKeyring : public VPasswordStore
{
  public:
    bool isAvailable() override { return available; }
    std::optional<QString> read(const QString& service, const QString& key) override
    {
        // Counted before the lookup, so reads of missing entries count too.
        ++reads;
        const QString id = service + QLatin1Char('/') + key;
        // Keeps a missing entry (nullopt) apart from a stored empty password.
        if (!entries.contains(id))
            return std::nullopt;
        return entries.value(id);
    }
    bool write(const QString& service, const QString& key, const QString& password) override
    {
        // Refused attempts are counted as well, so a test can tell a failed write from one that
        // was never tried.
        ++writes;
        if (refuseWrites)
            return false;
        entries[service + QLatin1Char('/') + key] = password;
        return true;
    }
    bool remove(const QString& service, const QString& key) override
    {
        entries.remove(service + QLatin1Char('/') + key);
        // Reports success even when there was nothing to remove.
        return true;
    }

    bool available = false;
    bool refuseWrites = false;
    int reads = 0;
    int writes = 0;
    QMap<QString, QString> entries;
};

// Each test gets its own folders: "env" is what VISTREL5 names (so the resources are
// env/"Vistrel 5"), "app" is the application folder, and the system settings live in
// "settings" instead of the machine's.
class ConfigurationTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // If the folder could not be created, the test body is skipped, so nothing is written
        // elsewhere.
        ASSERT_TRUE(root.isValid());
        // Affects only QSettings objects created later, which is why it comes before any
        // configuration exists.
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, path(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, path(QStringLiteral("settings")));
        QDir().mkpath(path(QStringLiteral("app")));
        QDir().mkpath(resources());
        qputenv("VISTREL5", path(QStringLiteral("env")).toUtf8());
        // The services are installed as pointers to members of this fixture, so TearDown has to
        // uninstall them before the members are destroyed.
        VPromptService::install(&prompts);
        VPasswordStore::install(&keyring);
    }

    void TearDown() override
    {
        VPromptService::install(nullptr);
        VPasswordStore::install(nullptr);
        qunsetenv("VISTREL5");
    }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString resources() const { return path(QStringLiteral("env/Vistrel 5")); }
    QString configFile() const { return resources() + QStringLiteral("/vistrel5.xml"); }

    // A configuration that never writes on destruction unless the test wants it to.
    std::unique_ptr<VConfigurationContext> make(int majorVersion = 5)
    {
        auto config = std::make_unique<VConfigurationContext>(majorVersion, path(QStringLiteral("app")));
        // A test that checks saving on destruction switches this back on after the call.
        config->setSaveOnExit(false);
        return config;
    }

    // A configuration loaded from a file of the given text.
    std::unique_ptr<VConfigurationContext> loadFrom(const QByteArray& xml, bool* loaded = nullptr)
    {
        writeFile(configFile(), xml);
        auto config = make();
        // The configuration is returned even when loading fails; pass loaded to learn the outcome.
        const bool ok = config->load();
        if (loaded)
            *loaded = ok;
        return config;
    }

    static QByteArray document(const QByteArray& sections)
    {
        // Puts the sections directly under the root element, at the depth where keysOf looks for
        // them.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vistrel_configuration version=\"5.0.80\">\n" +
               sections + "\n</vistrel_configuration>\n";
    }

    static void writeFile(const QString& filePath, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(filePath).absolutePath());
        QFile file(filePath);
        // ASSERT_TRUE needs a function returning void. On failure it leaves only this helper, and
        // the caller carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    static QByteArray readFile(const QString& filePath)
    {
        QFile file(filePath);
        // A file that cannot be opened gives the same empty result as an empty file.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

    // The element names directly inside a section of a written file, in file order.
    static QStringList keysOf(const QByteArray& xml, const QString& section)
    {
        QStringList keys;
        QXmlStreamReader reader(xml);
        int depth = 0;
        bool inSection = false;
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                // The root is depth 1, sections are 2 and their keys 3. For a section A holding B
                // and C, with D inside C, the result is B and C, as D is at depth 4.
                if (depth == 2)
                    inSection = reader.name() == section;
                else if (depth == 3 && inSection)
                    keys << reader.name().toString();
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            }
        }
        return keys;
    }

    // The text of the first element of that name inside a section; null when absent.
    static QString valueOf(const QByteArray& xml, const QString& section, const QString& key)
    {
        QXmlStreamReader reader(xml);
        bool inSection = false;
        while (!reader.atEnd()) {
            const auto token = reader.readNext();
            // Matches by name at any depth, unlike keysOf, so a key nested deeper in the section
            // is found as well.
            if (token == QXmlStreamReader::StartElement && reader.name() == section)
                inSection = true;
            else if (token == QXmlStreamReader::EndElement && reader.name() == section)
                inSection = false;
            else if (token == QXmlStreamReader::StartElement && inSection && reader.name() == key)
                return reader.readElementText();
        }
        return QString();
    }

    // Deletes the folder when destroyed. Being declared first, it outlives the other members.
    QTemporaryDir root;
    RecordingPrompts prompts;
    FakeKeyring keyring;
};
