/*
 * Checks loading the translation library and installing a language through it. loadLanguagePlugin
 * uses the library beside the program, while loadLanguagePluginFrom takes any path, which lets the
 * failures be staged. Installed translations act on the whole application, so a plugin has to be
 * deleted before later tests look up texts.
 */
#include "VLanguagePlugin.h"
#include "VLanguagePluginLoader.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

namespace
{

// Runs the action and returns what it wrote to stderr. googletest allows one stderr capture at a
// time, so the action must not start its own.
std::string criticalOf(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    return testing::internal::GetCapturedStderr();
}

} // namespace

// The build places libi18n.so and a German fixture translation beside this program.
TEST(LanguagePlugin, InstallsATranslationFromTheApplicationFolder)
{
    // The caller owns the returned object. The smart pointer also removes the translation when an
    // assertion leaves the test early.
    std::unique_ptr<VLanguagePlugin> plugin(loadLanguagePlugin(QStringLiteral("german")));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(QCoreApplication::translate("VMainWindow", "Open"), QStringLiteral("Öffnen"));

    // Deleting the object takes its translations away again.
    plugin.reset();
    EXPECT_EQ(QCoreApplication::translate("VMainWindow", "Open"), QStringLiteral("Open"));
}

TEST(LanguagePlugin, EnglishNeedsNoTranslationFiles)
{
    std::unique_ptr<VLanguagePlugin> plugin(loadLanguagePlugin(QStringLiteral("english")));
    EXPECT_NE(plugin, nullptr);
}

TEST(LanguagePlugin, FailuresGiveNullAndSayWhy)
{
    QTemporaryDir dir;
    const QString notALibrary = dir.filePath(QStringLiteral("libi18n.so.txt"));
    {
        // The inner block closes the file, so its content is on disk before it is copied.
        QFile file(notALibrary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library");
    }
    const QString fakeLibrary = dir.filePath(QStringLiteral("libfake.so"));
    ASSERT_TRUE(QFile::copy(notALibrary, fakeLibrary));

    // Each case gets further than the one before: no file, a name that is not a library's, a
    // library name with false content, and a real library without the language.
    const struct {
        QString library;
        QString language;
        const char* message;
    } cases[] = {
        {dir.filePath(QStringLiteral("libi18n.so")), QStringLiteral("german"),
         "Could not load the i18n library at:"},
        {notALibrary, QStringLiteral("german"), "i18n DLL is invalid!"},
        {fakeLibrary, QStringLiteral("german"), "Could not load i18n DLL!"},
        {languagePluginPath(), QStringLiteral("klingon"), "Could not install language:"},
    };
    for (const auto& c : cases) {
        VLanguagePlugin* plugin = nullptr;
        const std::string output =
            criticalOf([&] { plugin = loadLanguagePluginFrom(c.library, c.language); });
        EXPECT_EQ(plugin, nullptr) << c.message;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

TEST(LanguagePlugin, EmptyLanguageDoesNotLookForTheLibrary)
{
    const std::string output = criticalOf(
        [] { EXPECT_EQ(loadLanguagePluginFrom(QStringLiteral("/nowhere/x.so"), QString()), nullptr); });
    // The path does not exist, so any attempt to load it would have printed this message.
    EXPECT_EQ(output.find("Could not load"), std::string::npos);
    EXPECT_EQ(loadLanguagePlugin(QString()), nullptr);
}
