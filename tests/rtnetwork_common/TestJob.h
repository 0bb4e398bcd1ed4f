// A stand-in for the queue's job record under the queue's type name, with stream operators of
// its own, so a user type travels inside the packets' values.
#pragma once
#include <QDataStream>
#include <QIODevice>
#include <QMetaType>
#include <QString>

struct QueueJobExtended {
    QString name;
    qint32 frames = 0;
    bool realtime = false;
};
Q_DECLARE_METATYPE(QueueJobExtended)

inline QDataStream& operator<<(QDataStream& stream, const QueueJobExtended& job)
{
    return stream << job.name << job.frames << job.realtime;
}

inline QDataStream& operator>>(QDataStream& stream, QueueJobExtended& job)
{
    return stream >> job.name >> job.frames >> job.realtime;
}

// Makes the type known by its name, as a reader looks it up.
inline void registerQueueJob()
{
    qRegisterMetaType<QueueJobExtended>();
}
