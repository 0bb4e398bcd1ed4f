// The importer programs this system ships and the model files each one reads. A format whose
// program is not installed in the importer folder cannot be imported by this installation.
#pragma once
#include <QString>
#include <QStringList>

#include <string>

// Whether the program is one of ours (any other one is a format this version lacks).
bool is_shipped_importer(const std::string& program);

// The file patterns ("*.stp") this installation reads: scenes and scene packages always, and
// those of every shipped importer program found, executable, in the folder.
QStringList readable_model_patterns(const QString& importerFolder);
