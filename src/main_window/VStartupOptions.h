// The parsed command line.
#pragma once
#include <QString>
#include <QStringList>

struct VStartupOptions {
    QString file;
    QString importPath;
    QString materialTemplatePath;
    int threads = 0;
    int testMode = 0;
    int linkPort = -1;
    bool showSplash = true;
    bool verbose = false;
    bool importFile = false;
    bool importFile2 = false;
    bool importUri = false;
    bool render = false;
    bool removeScene = false;
    bool noFileGiven = true;
    bool server = false;
    bool retain = false;
    bool merge = true;
    bool stereo = false;
    bool debugMode = false;
    bool help = false;
    // "-frames FIRST:LAST": the frames a command-line render renders in place of the job's own
    // range; both -1 when not given.
    int firstFrame = -1;
    int lastFrame = -1;
    // Why the "-frames" value cannot be used; empty when it can (or was not given).
    QString frameRangeError;
    // "-renderfolder FOLDER": the folder the user chose for a command-line render's output; the
    // job may write there (and below it) as into the Renderings folder. Empty when not given.
    QString renderFolder;
    // Arguments that look like options but are none of ours (ignored).
    QStringList unknownOptions;
};

// Fills the record from the arguments; the first one (the program) is skipped.
void parse_command_line(const QStringList& arguments, VStartupOptions& options);
// "-h" and "--help".
bool is_help_option(const QString& argument);
// The options, as "--help" prints them.
QString command_line_help();
