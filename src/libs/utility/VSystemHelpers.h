// Helpers that talk to the desktop and the operating system.
#pragma once
#include <QMap>
#include <QStandardPaths>
#include <QString>
#include <QSystemTrayIcon>

class QWidget;

// Login name of the user running the program; read once and kept.
QString userName();
// Centres a widget on the available area of the primary screen.
void centerOnScreen(QWidget* widget);
// A balloon message through a short-lived tray icon, when the desktop offers one.
void showTrayMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                     int durationMs);
// Puts the application folder first in the plug-in search path, keeping Qt's own folders.
void setApplicationLibraryPath();
// Plug-in name -> version text, from the "Plugins/<name>/Version" settings of the application.
QMap<QString, QString> installedPluginVersions(const QString& application, const QString& organisation);
QString storageLocation(QStandardPaths::StandardLocation location);

namespace API
{
// Translation of texts that come from the engine side (context "API").
QString tr(const char* text);
} // namespace API
