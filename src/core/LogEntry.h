// One message of the log: text, level and the time it arose.
#pragma once
#include <QDateTime>
#include <QMetaType>
#include <QString>

struct LogEntry {
    enum Level { Debug = 0, Information = 1, Warning = 2, Critical = 3, Fatal = 4 };

    QString text;
    int level = Debug;
    QDateTime time;
};

Q_DECLARE_METATYPE(LogEntry)
Q_DECLARE_METATYPE(LogEntry*)
