// The language library's object: Qt translators for the program and for Qt itself.
#pragma once
#include "VLanguagePlugin.h"

#include <memory>

class QTranslator;

class VTranslatorLanguagePlugin : public VLanguagePlugin
{
  public:
    VTranslatorLanguagePlugin();
    ~VTranslatorLanguagePlugin() override;

    // Looks for "vistrel_<code>.qm" in the "translations" folder beside this library (and
    // for "qt_<code>.qm" there or in Qt's own folder). English needs no files.
    bool install(const QString& language) override;

  private:
    void uninstall();

    std::unique_ptr<QTranslator> programTranslator;
    std::unique_ptr<QTranslator> qtTranslator;
};
