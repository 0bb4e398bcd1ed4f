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
};

// Fills the record from the arguments; the first one (the program) is skipped.
void parse_command_line(const QStringList& arguments, VStartupOptions& options);
