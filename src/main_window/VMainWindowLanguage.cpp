// The interface language: detected once per run from the system locale when the
// configuration names none (no CAD installation data to ask on this platform), or set by
// the user; either way the language plug-in is loaded again.
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VLanguagePlugin.h"
#include "VLanguagePluginLoader.h"
#include "VMainWindow.h"

#include <QFileInfo>
#include <QLocale>
#include <QtDebug>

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
        configuration->set(&VConfigurationContext::language,
                           localeLanguageName(QLocale::system().language()));
    setLanguage(configuration->language);
}

void VMainWindow::setLanguage(const QString& language)
{
    if (VConfigurationContext* configuration = config())
        configuration->set(&VConfigurationContext::language, language);
    languagePlugin.reset();
    // English needs nothing loaded; any other language that cannot be installed says why in
    // the log (the loader names the missing library or language).
    const QString library = context->applicationFolder() + QStringLiteral("/libi18n.so");
    if (language == QLatin1String("english") && !QFileInfo::exists(library))
        return;
    languagePlugin.reset(loadLanguagePluginFrom(library, language));
    if (!languagePlugin && !language.isEmpty())
        qWarning().noquote()
            << tr("The interface language \"%1\" is not available; the interface stays in English.")
                   .arg(language);
}
