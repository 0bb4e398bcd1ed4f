/*
 * Builds and splits slash-joined folder paths, and reads or rewrites the folder id kept behind a
 * "|".
 */
#include "VTimelinePaths.h"

namespace
{

const QChar kPathSeparator('/');
const QChar kIdSeparator('|');

} // namespace

QString timelinePathAppend(const QString& path, const QString& element)
{
    if (path.isEmpty())
        return element;
    return path + kPathSeparator + element;
}

QStringList timelinePathElements(const QString& path)
{
    return path.split(kPathSeparator, Qt::SkipEmptyParts);
}

QString timelinePathLast(const QString& path)
{
    const QStringList elements = timelinePathElements(path);
    return elements.isEmpty() ? QString() : elements.last();
}

QString timelinePathParent(const QString& path)
{
    QStringList elements = timelinePathElements(path);
    if (!elements.isEmpty())
        elements.removeLast();
    QString parent;
    // Rejoining the elements also normalizes the path: "/a//b/c" gives "a/b".
    for (const QString& element : elements)
        parent = timelinePathAppend(parent, element);
    return parent;
}

QString timelineFolderName(const QString& text, int& id)
{
    const QStringList parts = text.split(kIdSeparator, Qt::SkipEmptyParts);
    // Without an id part the text is returned whole and id is untouched.
    if (parts.size() <= 1)
        return text;
    bool valid = false;
    // "a/b|7" gives id 7 and returns "a/b"; "a/b|0" returns the same path but leaves id alone.
    const int number = parts.at(1).toInt(&valid, 10);
    if (valid && number > 0 && number < kTimelineFolderIdLimit)
        id = number;
    return parts.at(0);
}

void setTimelineFolderId(QString& text, int id)
{
    // Only the path is wanted here, so the old id is read into a throwaway variable.
    int previous = 0;
    text = QStringLiteral("%1|%2").arg(timelineFolderName(text, previous)).arg(id);
}
