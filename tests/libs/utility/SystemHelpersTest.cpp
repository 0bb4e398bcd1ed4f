/*
 * Checks helpers that look up the login name, put the application's folder first on Qt's library
 * path and read plug-in versions from settings. The expected values come from the password
 * database, from Qt or from settings the test writes itself. The library path and the settings
 * location belong to the whole process, so what these tests change stays changed for tests that
 * run later.
 */
#include "VSystemHelpers.h"

#include "TestPrinting.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

TEST(SystemHelpers, UserNameIsTheLoginOfTheEffectiveUser)
{
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(userName(), QString::fromLocal8Bit(entry->pw_name));
}

TEST(SystemHelpers, ApplicationFolderGoesFirstAndQtFoldersStay)
{
    // Taken before the call, because the check is that every earlier folder survives next to the
    // new first one.
    const QStringList before = QCoreApplication::libraryPaths();
    setApplicationLibraryPath();
    const QStringList after = QCoreApplication::libraryPaths();
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.first(), QCoreApplication::applicationDirPath());
    for (const QString& path : before)
        EXPECT_TRUE(after.contains(path)) << path.toStdString();
}

TEST(SystemHelpers, InstalledPluginVersionsReadsOnlyGroupsWithAVersion)
{
    QTemporaryDir settingsHome;
    // Must precede the first QSettings object, since the new path applies only to objects created
    // afterwards. It keeps the user's real settings out of the test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    {
        QSettings settings(QStringLiteral("TestOrg"), QStringLiteral("TestApp"));
        settings.setValue(QStringLiteral("Plugins/Alpha/Version"), QStringLiteral("2.1"));
        settings.setValue(QStringLiteral("Plugins/Beta/Version"), QStringLiteral("5.0.3"));
        settings.setValue(QStringLiteral("Plugins/NoVersion/Path"), QStringLiteral("/x"));
        settings.setValue(QStringLiteral("Other/Gamma/Version"), QStringLiteral("1.0"));
    }
    {
        QSettings settings(QStringLiteral("TestOrg"), QStringLiteral("LowerCase"));
        // Differs from the group above only in the case of its first letter, and must yield no
        // versions.
        settings.setValue(QStringLiteral("plugins/Alpha/Version"), QStringLiteral("2.1"));
    }

    const QMap<QString, QString> versions =
        installedPluginVersions(QStringLiteral("TestApp"), QStringLiteral("TestOrg"));
    const QMap<QString, QString> expected{{QStringLiteral("Alpha"), QStringLiteral("2.1")},
                                          {QStringLiteral("Beta"), QStringLiteral("5.0.3")}};
    EXPECT_EQ(versions, expected);
    EXPECT_TRUE(installedPluginVersions(QStringLiteral("LowerCase"), QStringLiteral("TestOrg")).isEmpty());
    EXPECT_TRUE(installedPluginVersions(QStringLiteral("Nobody"), QStringLiteral("TestOrg")).isEmpty());
}
