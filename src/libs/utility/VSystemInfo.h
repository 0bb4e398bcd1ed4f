// Summary of the machine and the installation handed to the updater program as hex text.
// The field order is the stream order and must not change.
#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QtGlobal>

class QDataStream;

struct VSystemInfoTriple {
    qint32 a = 0;
    qint32 b = 0;
    qint32 c = 0;
};

class VSystemInfo
{
  public:
    VSystemInfo() = default;

    qint16 version = 3;
    QString text1;
    QString text2;
    QString text3;
    QString text4;
    QString text5;
    QString text6;
    qint8 byte1 = 0;
    qint8 byte2 = 0;
    qint8 byte3 = 0;
    qint8 byte4 = 0;
    qint8 language = 0;
    qint8 byte6 = 0;
    qint8 byte7 = 0;
    bool flag1 = false;
    bool flag2 = false;
    QMap<QString, VSystemInfoTriple> pluginVersions; // name -> (major, minor, patch)
    qint32 count1 = 0;
    QList<VSystemInfoTriple> entries;
    qint32 count2 = 0;
    qint32 count3 = 0;

    // The record streamed big-endian, as lower-case hex digits without separators.
    QByteArray toHex() const;
};

QDataStream& operator<<(QDataStream& stream, const VSystemInfo& info);
