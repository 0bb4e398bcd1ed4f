// One entry of a remote FTP folder and the reading of a LIST answer (Unix and DOS styles).
#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

struct VFtpEntry {
    QString name;
    bool isDir = false;
    bool isFile = false;
    qint64 size = 0;
    // False for the empty entry that only says a folder exists.
    bool isValid() const { return !name.isEmpty(); }
    bool operator==(const VFtpEntry& other) const
    {
        return name == other.name && isDir == other.isDir && isFile == other.isFile && size == other.size;
    }
};

// The entries of a LIST answer; lines that read as neither style ("total 12") are left out.
QList<VFtpEntry> parseFtpListing(const QByteArray& listing);
