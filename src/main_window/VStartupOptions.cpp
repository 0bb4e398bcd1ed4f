#include "VStartupOptions.h"

namespace
{

// The options that take a value. Each returns what the value does to the record, and what a
// missing value does.
struct ValueOption {
    const char* name;
    void (*set)(VStartupOptions&, const QString&);
    void (*missing)(VStartupOptions&);
};

const ValueOption kValueOptions[] = {
    {"-import",
     [](VStartupOptions& o, const QString& v) {
         o.importFile = true;
         o.importPath = v;
     },
     [](VStartupOptions& o) { o.importFile = false; }},
    {"-import2",
     [](VStartupOptions& o, const QString& v) {
         o.importFile2 = true;
         o.importPath = v;
     },
     [](VStartupOptions& o) { o.importFile2 = false; }},
    {"-importuri",
     [](VStartupOptions& o, const QString& v) {
         o.importUri = true;
         o.importPath = v;
     },
     [](VStartupOptions& o) { o.importUri = false; }},
    {"-materialtemplate", [](VStartupOptions& o, const QString& v) { o.materialTemplatePath = v; },
     [](VStartupOptions& o) { o.materialTemplatePath.clear(); }},
    {"-T", [](VStartupOptions& o, const QString& v) { o.threads = v.toInt(); }, [](VStartupOptions&) {}},
    {"-threads", [](VStartupOptions& o, const QString& v) { o.threads = v.toInt(); },
     [](VStartupOptions&) {}},
    {"-linkport", [](VStartupOptions& o, const QString& v) { o.linkPort = v.toInt(); },
     [](VStartupOptions&) {}},
};

// Options without a value; false when the argument is none of them.
bool applyFlag(const QString& argument, VStartupOptions& o)
{
    if (argument == QLatin1String("-V"))
        o.verbose = true;
    else if (argument == QLatin1String("-psn") || argument == QLatin1String("-dummy"))
        ;
    else if (argument == QLatin1String("-nosplash"))
        o.showSplash = false;
    else if (argument == QLatin1String("-test1"))
        o.testMode = 1;
    else if (argument == QLatin1String("-debugmode"))
        o.debugMode = true;
    else if (argument == QLatin1String("-render"))
        o.render = true;
    else if (argument == QLatin1String("-retain"))
        o.retain = true;
    else if (argument == QLatin1String("-nomerge"))
        o.merge = false;
    else if (argument == QLatin1String("-remove"))
        o.removeScene = true;
    else if (argument == QLatin1String("-stereo"))
        o.stereo = true;
    else if (argument == QLatin1String("-server"))
        o.render = o.server = true;
    else
        return false;
    return true;
}

} // namespace

void parse_command_line(const QStringList& arguments, VStartupOptions& options)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (applyFlag(argument, options))
            continue;
        bool matched = false;
        for (const ValueOption& option : kValueOptions) {
            if (argument != QLatin1String(option.name))
                continue;
            matched = true;
            if (i + 1 < arguments.size())
                option.set(options, arguments[++i]);
            else
                option.missing(options);
            break;
        }
        if (matched || argument.startsWith(QLatin1Char('-')))
            continue;
        options.file = argument;
        options.noFileGiven = false;
    }
    if (options.importFile2) {
        options.file.clear();
        options.noFileGiven = true;
    }
}
