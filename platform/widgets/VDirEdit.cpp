/*
 * Feeds the line edit's completer from a file system model that lists folders and drives but no
 * files.
 */
#include "VDirEdit.h"

#include <QCompleter>
#include <QFileSystemModel>

VDirEdit::VDirEdit(QWidget* parent) : QLineEdit(parent)
{
    auto* completer = new QCompleter(this);
    auto* folders = new QFileSystemModel(completer);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    folders->setRootPath(QString());
    completer->setModel(folders);
    setCompleter(completer);
}
