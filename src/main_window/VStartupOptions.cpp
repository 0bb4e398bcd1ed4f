/*
 * Turns the program's arguments into a VStartupOptions record and supplies the help text.
 * parse_command_line tries each argument as a plain flag, a help option and a row of kValueOptions
 * in turn; what remains is an unknown option or the file to open. The same recognisers serve
 * isOption, which looks one argument ahead to see whether a value follows. A new row in the table
 * is therefore both parsed and recognised without further code.
 */
#include "VStartupOptions.h"

#include <QRegularExpression>

#include <algorithm>

namespace
{

// More realtime threads than this only cost memory and start-up time.
constexpr int kMaxThreads = 1024;

int threadCount(const QString& value)
{
    // toInt() yields 0 for text that is no number, so "abc" and "-4" both give 0, which the help
    // text describes as one thread per processor; "5000" gives 1024.
    return std::clamp(value.toInt(), 0, kMaxThreads);
}

void setFrameRange(VStartupOptions& o, const QString& value)
{
    // At most nine digits per number, so the largest value, 999999999, fits an int and toInt()
    // cannot overflow. No sign is accepted: "10:20" and "5:5" pass, "-5:10" does not.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,9}):(\\d{1,9})$"));
    const QRegularExpressionMatch match = form.match(value);
    const int first = match.hasMatch() ? match.captured(1).toInt() : -1;
    const int last = match.hasMatch() ? match.captured(2).toInt() : -1;
    if (!match.hasMatch() || first > last) {
        // A bad range also drops an earlier good one, so no frames from a previous -frames remain
        // beside the error.
        o.firstFrame = o.lastFrame = -1;
        o.frameRangeError =
            QStringLiteral("-frames needs FIRST:LAST with 0 <= FIRST <= LAST, not \"%1\"").arg(value);
        return;
    }
    o.firstFrame = first;
    o.lastFrame = last;
    // A later good range withdraws the error of an earlier bad one.
    o.frameRangeError.clear();
}

// The options that take a value. Each returns what the value does to the record, and what a
// missing value does.
struct ValueOption {
    const char* name;
    // Plain function pointers: the lambdas in the table convert to them only as long as they
    // capture nothing.
    void (*set)(VStartupOptions&, const QString&);
    // Runs when the option is the last argument or another known option follows it.
    void (*missing)(VStartupOptions&);
};

// The three import options share importPath, so the last one given sets the path, while the flags
// of the earlier ones stay set. A missing value clears only the option's own flag. For -T,
// -threads and -linkport a missing value leaves the number as it was.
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
    {"-T", [](VStartupOptions& o, const QString& v) { o.threads = threadCount(v); }, [](VStartupOptions&) {}},
    {"-threads", [](VStartupOptions& o, const QString& v) { o.threads = threadCount(v); },
     [](VStartupOptions&) {}},
    {"-linkport", [](VStartupOptions& o, const QString& v) { o.linkPort = v.toInt(); },
     [](VStartupOptions&) {}},
    {"-renderfolder", [](VStartupOptions& o, const QString& v) { o.renderFolder = v; },
     [](VStartupOptions& o) { o.renderFolder.clear(); }},
    {"-frames", setFrameRange,
     [](VStartupOptions& o) { o.frameRangeError = QStringLiteral("-frames needs FIRST:LAST"); }},
};

// Options without a value; false when the argument is none of them.
bool applyFlag(const QString& argument, VStartupOptions& o)
{
    // Returning true means "recognised", even where nothing changes: -psn and -dummy are accepted
    // here so that they do not end up among the unknown options. -server sets render as well, so a
    // test of render covers both modes.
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

bool isValueOption(const QString& argument)
{
    return std::any_of(std::begin(kValueOptions), std::end(kValueOptions),
                       [&](const ValueOption& option) { return argument == QLatin1String(option.name); });
}

// An option of ours is never taken as the value of the one before it: "-T -server x.bip" is a
// headless render with the value missing.
bool isOption(const QString& argument)
{
    // applyFlag writes to the record it is given, so this mere test hands it a throwaway one. Only
    // known options count: in "-renderfolder -out" the unknown "-out" is taken as the folder.
    VStartupOptions ignored;
    return applyFlag(argument, ignored) || isValueOption(argument) || is_help_option(argument);
}

} // namespace

bool is_help_option(const QString& argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

QString command_line_help()
{
    // Written by hand and not derived from the flags or the option table, so a change to either
    // needs a matching change here.
    return QStringLiteral(
        "Usage: vistrel [options] [scene or model file]\n"
        "\n"
        "Options:\n"
        "  -render               render the scene file without a window and end\n"
        "  -server               as -render, writing only the scene's file outputs\n"
        "  -remove               with -render or -server: delete the scene file after a good render\n"
        "  -frames <first:last>  with -render or -server: render these animation frames only\n"
        "  -renderfolder <dir>   with -render or -server: the job may write into this folder\n"
        "  -T, -threads <n>      render threads: the realtime view's, and the image's with\n"
        "                        -render or -server (0: one per processor)\n"
        "  -import <file>        import a model after start-up\n"
        "  -import2 <file>       import a model after start-up without opening a scene\n"
        "  -importuri <path>     open a scene (.bip) or import a model after start-up\n"
        "  -materialtemplate <f> apply a material template to the model imported at start-up\n"
        "  -linkport <port>      port of the CAD link\n"
        "  -nomerge              imports at start-up keep their geometry apart\n"
        "  -nosplash             no splash window\n"
        "  -stereo               start in stereo mode\n"
        "  -retain, -debugmode, -test1, -V (verbose)\n"
        "  -h, --help            show this text and end\n"
        "\n"
        "Environment:\n"
        "  VISTREL5              folder for the resources and the configuration: its \"Vistrel 5\"\n"
        "                        sub-folder holds Materials, Environments, Backplates, Renderings,\n"
        "                        ... and vistrel5.xml (default: ~/.local/share/Tarvik/Vistrel 5)\n"
        "\n"
        "Images:\n"
        "  -render and -server write the images the scene names: its render folder and image\n"
        "  name (set in the render dialog), or the outputs the scene declares. The folder is\n"
        "  taken relative to the folder the program runs in, or lies inside the Renderings\n"
        "  folder; a scene that writes anywhere else is refused.\n"
        "\n"
        "Exit codes:\n"
        "  0    done (the window was closed, or the render finished)\n"
        "  1    wrong command line (a bad -frames range, or no display for the window)\n"
        "  255  the render failed (the scene cannot be read, writes outside its folder, or the\n"
        "       render stopped)\n"
        "\n"
        "Example:\n"
        "  VISTREL5=~/vistrel vistrel -server samples/showroom_job.bip\n"
        "      renders the scene without a window into the images it names and ends\n");
}

void parse_command_line(const QStringList& arguments, VStartupOptions& options)
{
    // Starts at 1 because the first argument is the program's own name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (applyFlag(argument, options))
            continue;
        // Parsing goes on after a help option, so the rest of the record is still filled in.
        if (is_help_option(argument)) {
            options.help = true;
            continue;
        }
        bool matched = false;
        for (const ValueOption& option : kValueOptions) {
            if (argument != QLatin1String(option.name))
                continue;
            matched = true;
            // The index moves on only when a value is taken. In "-T 8 x.bip" the 8 is consumed and
            // x.bip becomes the file; in "-T -server x.bip" the index stays, and -server is parsed
            // as a flag in the next round.
            if (i + 1 < arguments.size() && !isOption(arguments[i + 1]))
                option.set(options, arguments[++i]);
            else
                option.missing(options);
            break;
        }
        if (matched)
            continue;
        // Collected rather than treated as a file name; a lone "-" lands here too.
        if (argument.startsWith(QLatin1Char('-'))) {
            options.unknownOptions << argument;
            continue;
        }
        // The last plain argument wins: "a.bip b.bip" opens b.bip.
        options.file = argument;
        options.noFileGiven = false;
    }
    // Done after the loop so that the order of arguments does not matter: "x.bip -import2 m.obj"
    // and "-import2 m.obj x.bip" both end with no file to open and importPath set to m.obj.
    if (options.importFile2) {
        options.file.clear();
        options.noFileGiven = true;
    }
}
