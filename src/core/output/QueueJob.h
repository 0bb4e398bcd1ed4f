// Render jobs handed to the network queue program. They travel as Qt meta types inside
// QVariant values, so their stream form is fixed: every stream that carries them must use
// QDataStream::Qt_4_8, the last version that writes a user type as id 127 and its name.
#pragma once
#include <QMetaType>
#include <QString>
#include <QStringList>

class QDataStream;

struct QueueJob {
    QString file;
    QString output;
    QString videoOutput;
    QStringList textures;
    qint32 typeFlags = 0;
    qint32 totalFrames = 0;
    // The sender's version, "major.minor.build".
    QString version;
    QString ftpHost;
    QString ftpPort;
    QString ftpRemoteRoot;
    QString ftpUsername;
    QString ftpPassword;
};

// A job for one chosen entry of the network dialog's list.
struct QueueJobExtended : QueueJob {
    // The chosen entry's identifier; empty when none.
    QString target;
    bool targeted = false;
};

QDataStream& operator<<(QDataStream& stream, const QueueJob& job);
// Also reads the older form that ends after typeFlags: totalFrames is then 0 and version "0.0.0".
QDataStream& operator>>(QDataStream& stream, QueueJob& job);
QDataStream& operator<<(QDataStream& stream, const QueueJobExtended& job);
QDataStream& operator>>(QDataStream& stream, QueueJobExtended& job);

Q_DECLARE_METATYPE(QueueJob)
Q_DECLARE_METATYPE(QueueJobExtended)

// Registers both job types by name, with their stream operators; called once before any job
// is streamed.
void registerQueueJobMetaTypes();
