// Interface of the language library: one object that installs the translations of a
// user-interface language. The library exports createLanguagePlugin(), which returns a new
// object owned by the caller (deleted when the language changes).
#pragma once
#include <QString>

class VLanguagePlugin
{
  public:
    virtual ~VLanguagePlugin() = default;
    // Installs the translations of a language key ("german", "english", ...); true when done.
    virtual bool install(const QString& language) = 0;
};

using VCreateLanguagePluginFunction = VLanguagePlugin* (*)();
#define VISTREL_LANGUAGE_PLUGIN_ENTRY "createLanguagePlugin"
