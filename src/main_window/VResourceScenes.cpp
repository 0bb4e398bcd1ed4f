/*
 * Brings a scene file into line with its source: the target is compared by content first and
 * rewritten only when it differs.
 */
#include "VResourceScenes.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtDebug>

namespace
{

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool provideResourceScene(const QString& sourcePath, const QString& target, VResourceSceneCopy rule)
{
    const bool exists = QFile::exists(target);
    if (exists && rule == VResourceSceneCopy::KeepExisting)
        return true;
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        return exists;
    const QByteArray scene = source.readAll();
    // A target that can't be opened reads as empty, so it differs from any non-empty scene and is
    // written again.
    if (exists && readAll(target) == scene)
        return true;
    QSaveFile destination(target);
    // After a short write commit() is skipped, and QSaveFile then drops its temporary file and
    // leaves the target untouched.
    if (destination.open(QIODevice::WriteOnly) && destination.write(scene) == scene.size() &&
        destination.commit())
        return true;
    qWarning().noquote() << QStringLiteral("Could not write the scene %1: %2")
                                .arg(QDir::toNativeSeparators(target), destination.errorString());
    return false;
}
