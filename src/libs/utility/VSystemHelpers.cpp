/*
 * Small, independent wrappers around Qt and POSIX calls for the user name, window placement, tray
 * messages, plug-in paths, stored plug-in versions, standard folders and translation.
 */
#include "VSystemHelpers.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <pwd.h>
#include <unistd.h>

QString userName()
{
    static QString name;
    // An empty name is looked up again on the next call, so a failed lookup is not kept.
    if (name.isEmpty()) {
        // Uses the effective user id; getpwuid() returns null when that id has no account entry.
        if (const passwd* entry = getpwuid(geteuid()))
            name = QString::fromLocal8Bit(entry->pw_name);
    }
    return name;
}

void centerOnScreen(QWidget* widget)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!widget || !screen)
        return;
    const QRect area = screen->availableGeometry();
    widget->move((area.width() - widget->width()) / 2, (area.height() - widget->height()) / 2);
}

void showTrayMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                     int durationMs)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return;
    // The tray needs an icon before it can show a message, and a transparent pixel keeps that icon
    // unseen.
    QPixmap pixel(1, 1);
    pixel.fill(Qt::transparent);
    QSystemTrayIcon tray{QIcon(pixel)};
    tray.show();
    tray.showMessage(title, text, icon, durationMs);
}

void setApplicationLibraryPath()
{
    // Moving it to the front (rather than replacing the list) keeps Qt's image-format
    // plug-ins reachable.
    const QString folder = QCoreApplication::applicationDirPath();
    QStringList paths = QCoreApplication::libraryPaths();
    // Removing the folder first leaves it in the list once, however often this is called.
    paths.removeAll(folder);
    paths.prepend(folder);
    QCoreApplication::setLibraryPaths(paths);
}

QMap<QString, QString> installedPluginVersions(const QString& application, const QString& organisation)
{
    QMap<QString, QString> versions;
    // QSettings takes the organisation first, the reverse of this function's parameters.
    QSettings settings(organisation, application);
    if (!settings.childGroups().contains(QStringLiteral("Plugins"), Qt::CaseSensitive))
        return versions;
    settings.beginGroup(QStringLiteral("Plugins"));
    const QStringList plugins = settings.childGroups();
    for (const QString& plugin : plugins) {
        const QString key = plugin + QStringLiteral("/Version");
        // A plug-in group without a Version entry is left out rather than listed with an empty
        // text.
        if (settings.contains(key))
            versions.insert(plugin, settings.value(key).toString());
    }
    settings.endGroup();
    return versions;
}

QString storageLocation(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

QString API::tr(const char* text)
{
    return QCoreApplication::translate("API", text);
}
