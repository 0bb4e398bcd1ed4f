// The interface language: detected once per run from the system locale when the
// configuration names none (no CAD installation data to ask on this platform), or set by
// the user; either way the language plug-in is loaded again.
#include "VConfigurationContext.h"
#include "VLanguagePlugin.h"
#include "VLanguagePluginLoader.h"
#include "VMainWindow.h"

#include <QFileInfo>
#include <QLocale>

QString VMainWindow::localeLanguageName(int qlocaleLanguage)
{
    switch (QLocale::Language(qlocaleLanguage)) {
    case QLocale::Chinese:
        return QStringLiteral("chinese");
    case QLocale::Czech:
        return QStringLiteral("czech");
    case QLocale::French:
        return QStringLiteral("french");
    case QLocale::German:
        return QStringLiteral("german");
    case QLocale::Italian:
        return QStringLiteral("italian");
    case QLocale::Japanese:
        return QStringLiteral("japanese");
    case QLocale::Korean:
        return QStringLiteral("korean");
    case QLocale::Polish:
        return QStringLiteral("polish");
    case QLocale::Spanish:
        return QStringLiteral("spanish");
    default:
        return QStringLiteral("english");
    }
}

void VMainWindow::detectLanguage()
{
    if (languageDetected)
        return;
    languageDetected = true;
    VConfigurationContext* configuration = config();
    if (!configuration)
        return;
    if (configuration->language.isEmpty())
        configuration->language = localeLanguageName(QLocale::system().language());
    setLanguage(configuration->language);
}

void VMainWindow::setLanguage(const QString& language)
{
    if (VConfigurationContext* configuration = config())
        configuration->language = language;
    languagePlugin.reset();
    // Builds without the language library run untranslated, without an error at every start.
    if (QFileInfo::exists(languagePluginPath()))
        languagePlugin.reset(loadLanguagePlugin(language));
}
