// Timeline folder paths and the folder text an animation keeps: a folder's path is the names
// of the folders from the top level down to it joined by "/"; the text an animation keeps is
// "<path>|<folder id>" (empty at top level).
#pragma once
#include <QString>
#include <QStringList>

// path + "/" + element; the element alone when the path is empty.
QString timelinePathAppend(const QString& path, const QString& element);
// The folder names of the path, empty parts dropped.
QStringList timelinePathElements(const QString& path);
// The last folder name of the path (empty when the path holds none).
QString timelinePathLast(const QString& path);
// The path without its last name, without a leading "/"; an empty path stays empty.
QString timelinePathParent(const QString& path);
// Folder ids read from stored texts lie in 1 .. kTimelineFolderIdLimit - 1: new ids count up
// from the largest one read, so an id near the int range would make them overflow.
constexpr int kTimelineFolderIdLimit = 1 << 30;

// The path of a folder text "<path>|<id>"; id is set only when the text has an id part that
// reads as a decimal number within the range above, and is left as it was otherwise.
QString timelineFolderName(const QString& text, int& id);
// Rewrites text to "<path>|<id>", replacing any id it held.
void setTimelineFolderId(QString& text, int id);
