/*
 * Turns a tree of colour groups into a flat stream and back. Writing and reading recurse in the
 * same order, so a change to one side needs the same change in the other. Stream errors are not
 * thrown but kept in the stream's status, which the readers and writeFile check.
 */
#include "VColorRecords.h"

#include "VColor.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"

#include <QDataStream>
#include <QSaveFile>

namespace VColorRecords
{

void writeColor(QDataStream& stream, const QString& name, const VColor& color)
{
    stream << name << color;
}

bool readColor(QDataStream& stream, QString& name, VColor& color)
{
    // The stream keeps its first error, so one check after both reads covers the two.
    stream >> name >> color;
    return stream.status() == QDataStream::Ok;
}

void writeGroup(QDataStream& stream, const VColorLibraryGroup& group)
{
    // Counts come before their records: a group with two colours and no subgroups is its name, 2,
    // two colour records and 0.
    stream << group.name() << qint32(group.items().size());
    for (const VColorLibraryItem* item : group.items())
        writeColor(stream, item->name(), item->color());
    stream << qint32(group.groups().size());
    for (const VColorLibraryGroup* subgroup : group.groups())
        writeGroup(stream, *subgroup);
}

bool readGroup(QDataStream& stream, VColorLibraryGroup& group, int depth)
{
    // The top group has depth 0, so depth 256 is still read and 257 is refused.
    if (depth > kMaxGroupDepth)
        return false;
    QString name;
    quint32 colorCount = 0;
    stream >> name >> colorCount;
    group.setName(name);
    // Each record is read before the next one is made, so a count larger than the file stops
    // at its end instead of reserving memory for it.
    for (quint32 i = 0; i < colorCount && stream.status() == QDataStream::Ok; ++i) {
        QString colorName;
        VColor color;
        if (!readColor(stream, colorName, color))
            return false;
        group.addColor(colorName, color);
    }
    quint32 groupCount = 0;
    stream >> groupCount;
    for (quint32 i = 0; i < groupCount && stream.status() == QDataStream::Ok; ++i) {
        auto* subgroup = new VColorLibraryGroup(QString());
        // Appended before it is read, so a failure further down leaves the subgroup owned by the
        // group and deleted with it.
        group.appendGroup(subgroup);
        // Set before the recursion, because deeper levels copy their flags from this subgroup.
        subgroup->setFlags(group.readOnly(), group.locked(), group.shared());
        if (!readGroup(stream, *subgroup, depth + 1))
            return false;
    }
    return stream.status() == QDataStream::Ok;
}

WriteResult writeFile(const QString& path, const std::function<void(QDataStream&)>& write)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return WriteResult::OpenFailed;
    QDataStream stream(&file);
    // The version fixes the byte layout whatever Qt the program runs with; readers have to set the
    // same one.
    stream.setVersion(QDataStream::Qt_4_8);
    write(stream);
    // Without a commit the temporary file is dropped and the old file stays.
    if (stream.status() != QDataStream::Ok)
        return WriteResult::WriteFailed;
    return file.commit() ? WriteResult::Written : WriteResult::WriteFailed;
}

} // namespace VColorRecords
