/*
 * Fetches a language plug-in object from a shared library at run time and has it install a
 * language. loadLanguagePlugin adds the default path; loadLanguagePluginFrom then loads the
 * library, resolves its entry function, creates the object through it and calls install. Each step
 * needs the one before, so the first failure ends the work with null.
 */
#include "VLanguagePluginLoader.h"

#include "VLanguagePlugin.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

QString languagePluginPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/libi18n.so");
}

VLanguagePlugin* loadLanguagePlugin(const QString& language)
{
    if (language.isEmpty())
        return nullptr;
    return loadLanguagePluginFrom(languagePluginPath(), language);
}

VLanguagePlugin* loadLanguagePluginFrom(const QString& libraryPath, const QString& language)
{
    if (language.isEmpty())
        return nullptr;
    if (!QFileInfo::exists(libraryPath)) {
        qCritical() << "Could not load the i18n library at:" << libraryPath;
        return nullptr;
    }
    // isLibrary judges by the file name alone, so a file with a fitting name but other contents is
    // caught by load() below.
    if (!QLibrary::isLibrary(libraryPath)) {
        qCritical() << "i18n DLL is invalid!";
        return nullptr;
    }
    // QLibrary's destructor leaves the library loaded, as the plug-in object's code needs.
    QLibrary library(libraryPath);
    if (!library.load()) {
        qCritical().noquote() << "Could not load i18n DLL!\n" + library.errorString();
        return nullptr;
    }
    // resolve() returns an untyped pointer, so the library's entry function must really have this
    // signature.
    const auto create =
        reinterpret_cast<VCreateLanguagePluginFunction>(library.resolve(VISTREL_LANGUAGE_PLUGIN_ENTRY));
    if (!create) {
        qCritical() << "Could not resolve entry function in i18n DLL!";
        return nullptr;
    }
    VLanguagePlugin* plugin = create();
    if (!plugin) {
        qCritical() << "Could not initialize i18n context from DLL!";
        return nullptr;
    }
    qDebug() << "Loaded i18n DLL:" << libraryPath;
    if (!plugin->install(language)) {
        qCritical() << "Could not install language:" << language;
        // The object is still owned here, as the caller gets only null.
        delete plugin;
        return nullptr;
    }
    qDebug() << "Installed language:" << language;
    return plugin;
}
