/*
 * Swaps the application's translators when the user-interface language changes. install() first
 * removes the previous pair, then maps the language key to a file code and loads two files: the
 * program's texts, which must be found, and Qt's, which may be absent. The object owns both
 * translators while they are installed, and its destructor takes them out again.
 */
#include "VTranslatorLanguagePlugin.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include <dlfcn.h>

namespace
{

struct LanguageCode {
    const char* key;
    const char* code;
};

// The file codes of the languages the program offers.
constexpr LanguageCode kLanguages[] = {
    {"chinese", "cn"},  {"czech", "cz"},  {"french", "fr"}, {"german", "de"},  {"italian", "it"},
    {"japanese", "jp"}, {"korean", "kp"}, {"polish", "pl"}, {"spanish", "es"}, {"traditional_chinese", "tc"},
};

QString codeOf(const QString& language)
{
    for (const LanguageCode& entry : kLanguages) {
        if (language == QLatin1String(entry.key))
            return QLatin1String(entry.code);
    }
    // An unknown key gives an empty code, which install() answers with false.
    return QString();
}

// Only its address matters: dladdr() finds from it the library file that holds this code.
const char kAnchor = 0;

// The "translations" folder beside this library (which lies beside the program).
QString translationsFolder()
{
    Dl_info info{};
    if (dladdr(&kAnchor, &info) != 0 && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() +
               QStringLiteral("/translations");
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

} // namespace

VTranslatorLanguagePlugin::VTranslatorLanguagePlugin() = default;

VTranslatorLanguagePlugin::~VTranslatorLanguagePlugin()
{
    uninstall();
}

void VTranslatorLanguagePlugin::uninstall()
{
    // Each translator is taken out of the application before the resets below delete it.
    if (programTranslator)
        QCoreApplication::removeTranslator(programTranslator.get());
    if (qtTranslator)
        QCoreApplication::removeTranslator(qtTranslator.get());
    programTranslator.reset();
    qtTranslator.reset();
}

bool VTranslatorLanguagePlugin::install(const QString& language)
{
    uninstall();
    if (language == QLatin1String("english"))
        return true;
    const QString code = codeOf(language);
    if (code.isEmpty())
        return false;

    auto program = std::make_unique<QTranslator>();
    // For "german" this looks for vistrel_de.qm. On failure the previous language is already gone,
    // so the untranslated texts show.
    if (!program->load(QStringLiteral("vistrel_") + code, translationsFolder()))
        return false;
    if (!QCoreApplication::installTranslator(program.get()))
        return false;
    // The application keeps only a bare pointer, so the member must hold the translator from here
    // on.
    programTranslator = std::move(program);

    // Qt's own texts are a bonus: their absence does not fail the language.
    auto qt = std::make_unique<QTranslator>();
    const QString qtFile = QStringLiteral("qt_") + code;
    if (qt->load(qtFile, translationsFolder()) ||
        qt->load(qtFile, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        if (QCoreApplication::installTranslator(qt.get()))
            qtTranslator = std::move(qt);
    }
    return true;
}

extern "C" Q_DECL_EXPORT VLanguagePlugin* createLanguagePlugin()
{
    return new VTranslatorLanguagePlugin();
}
