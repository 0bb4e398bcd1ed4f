// File and folder copying, comparison and removal, and checks of typed file names.
#pragma once
#include <QString>

// Copies a file; an existing destination is removed first only when asked, otherwise the
// copy fails. Problems are reported as warnings and by a false result.
bool copyFile(const QString& source, const QString& destination, bool removeExisting);
// Byte-for-byte comparison; false for empty paths, folders and unreadable files.
bool filesIdentical(const QString& pathA, const QString& pathB);
// Copies the visible files and folders of a tree into destination, keeping files that
// already exist there. Symbolic links are not followed and not copied.
void copyDirectory(const QString& source, const QString& destination);
// Removes a folder with its visible contents. A symbolic link inside is removed itself,
// never what it points to. Single failures are ignored.
void removeDirectory(const QString& folder);
// Whether a typed name holds a path separator (either slash), so it is no plain file or folder name.
bool hasPathSeparator(const QString& name);
