/*
 * Defines the byte layout of render jobs on a QDataStream. Writing and reading go through shared
 * field helpers whose order must agree, because the stream carries no field names. A plain job may
 * also arrive in a shorter form without the trailing fields, which its reader recognises by what
 * follows the type flags. The extended job wraps the same fields between a leading integer and its
 * target.
 */
#include "QueueJob.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace
{

// A QString on the wire takes at least its 32-bit length.
constexpr qint64 smallestStringBytes = 4;

// The start of a QVariant holding another QueueJob, as a Qt 4 stream writes it: the user type
// id 127, the null flag and the type name "QueueJob" with its terminating zero.
constexpr int queuedJobHeaderBytes = 18;

// Peeking leaves the stream position alone, so the caller can go on reading either way. The 18
// bytes are a 4-byte type id, 1 null flag, a 4-byte name length and 9 name bytes; the length is
// therefore read at offset 5 and the name at offset 9.
bool nextValueIsQueuedJob(QDataStream& stream)
{
    QIODevice* device = stream.device();
    if (!device || device->bytesAvailable() < queuedJobHeaderBytes)
        return false;
    const QByteArray head = device->peek(queuedJobHeaderBytes);
    if (head.size() < queuedJobHeaderBytes)
        return false;
    const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
    const quint32 typeId = qFromBigEndian<quint32>(bytes);
    const quint32 nameLength = qFromBigEndian<quint32>(bytes + 5);
    return typeId == 127 && nameLength == 9 && head.mid(9) == QByteArray("QueueJob", 9);
}

void readTextures(QDataStream& stream, QStringList& textures)
{
    textures.clear();
    quint32 count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return;
    // A count the remaining bytes cannot hold is a corrupt record, not a reason to allocate.
    if (const QIODevice* device = stream.device();
        device && !device->isSequential() && qint64(count) * smallestStringBytes > device->bytesAvailable()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    for (quint32 i = 0; i < count; ++i) {
        QString texture;
        stream >> texture;
        if (stream.status() != QDataStream::Ok)
            return;
        textures.append(texture);
        // Data that ends after a whole string ends the list without an error, even if count
        // promised more.
        if (stream.atEnd())
            return;
    }
}

void writeFields(QDataStream& stream, const QueueJob& job)
{
    stream << job.file << job.output << job.videoOutput << job.textures << job.typeFlags << job.totalFrames
           << job.version << job.ftpHost << job.ftpPort << job.ftpRemoteRoot << job.ftpUsername
           << job.ftpPassword;
}

// Must follow the order of writeFields. The texture list is read by hand so that its count is
// checked before use.
void readLeadingFields(QDataStream& stream, QueueJob& job)
{
    stream >> job.file >> job.output >> job.videoOutput;
    readTextures(stream, job.textures);
    stream >> job.typeFlags;
}

void readTrailingFields(QDataStream& stream, QueueJob& job)
{
    stream >> job.totalFrames >> job.version >> job.ftpHost >> job.ftpPort >> job.ftpRemoteRoot >>
        job.ftpUsername >> job.ftpPassword;
}

// The target may be a reused job, so every field the short form lacks is set, not left as it was.
void markOldForm(QueueJob& job)
{
    job.totalFrames = 0;
    job.version = QStringLiteral("0.0.0");
    job.ftpHost.clear();
    job.ftpPort.clear();
    job.ftpRemoteRoot.clear();
    job.ftpUsername.clear();
    job.ftpPassword.clear();
}

} // namespace

QDataStream& operator<<(QDataStream& stream, const QueueJob& job)
{
    writeFields(stream, job);
    return stream;
}

QDataStream& operator>>(QDataStream& stream, QueueJob& job)
{
    readLeadingFields(stream, job);
    if (stream.status() != QDataStream::Ok)
        return stream;
    // The short form is followed either by the end of the data or, in a list of jobs, directly by
    // the next one. Reading on in that case would take the next job's header for totalFrames.
    if (stream.atEnd() || nextValueIsQueuedJob(stream)) {
        markOldForm(job);
        return stream;
    }
    readTrailingFields(stream, job);
    return stream;
}

QDataStream& operator<<(QDataStream& stream, const QueueJobExtended& job)
{
    // The reader expects this integer in front and drops its value; without it every later field
    // would shift by four bytes.
    stream << qint32(0);
    writeFields(stream, job);
    stream << job.targeted << job.target;
    return stream;
}

QDataStream& operator>>(QDataStream& stream, QueueJobExtended& job)
{
    qint32 leading = 0;
    stream >> leading;
    readLeadingFields(stream, job);
    readTrailingFields(stream, job);
    // The flag comes before the identifier, the reverse of their order in the struct.
    stream >> job.targeted >> job.target;
    return stream;
}

void registerQueueJobMetaTypes()
{
    // The name is part of the stream form: nextValueIsQueuedJob compares these very characters.
    qRegisterMetaType<QueueJob>("QueueJob");
    qRegisterMetaType<QueueJobExtended>("QueueJobExtended");
}
