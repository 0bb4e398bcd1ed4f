// Loads the language library beside the executable and installs a language through it.
#pragma once
#include <QString>

class VLanguagePlugin;

// Null for an empty language or when the library cannot be loaded or the language not
// installed (each reported as a critical message). The caller owns the result.
VLanguagePlugin* loadLanguagePlugin(const QString& language);
// The same with the library's path given.
VLanguagePlugin* loadLanguagePluginFrom(const QString& libraryPath, const QString& language);
// Where loadLanguagePlugin looks: "libi18n.so" in the application folder.
QString languagePluginPath();
