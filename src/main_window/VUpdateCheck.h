// The pieces of the update check: the hour count it schedules by, the system summary handed
// to the updater and the updater's arguments. Proxy credentials never go on the updater's
// command line (every local user can read it): they go into an owner-only file whose name
// the updater gets instead.
#pragma once
#include "VSystemInfo.h"

#include <QMap>
#include <QString>
#include <QStringList>

struct VUpdaterProxy {
    int type = -1; // as configured: 0 none, 1 automatic, 2 HTTP, 3 SOCKS v5
    QString host;
    int port = -1;
    bool authenticate = false;
    QString userName;
    QString password;
};

class VUpdateCheck
{
  public:
    // Hours since 2000-01-01 00:00 UTC.
    static int hoursSince2000(qint64 secondsSinceEpoch);
    // The next automatic check: 144 to 159 hours after `now`.
    static int nextCheck(int now, qint64 secondsSinceEpoch)
    {
        return now + int(secondsSinceEpoch % 16) + 144;
    }
    // The proxy type as a QNetworkProxy type number.
    static QString proxyTypeArgument(int configuredType);
    static qint8 languageCode(const QString& language);
    // Name to (major, minor, 0) for each version text with at least two "."-parts.
    static QMap<QString, VSystemInfoTriple> pluginVersionMap(const QMap<QString, QString>& versions);
    // What the address choice needs to know of one network interface.
    struct InterfaceFacts {
        bool valid = false;
        bool up = false;
        bool running = false;
        bool loopback = false;
        QString hardwareAddress;
    };
    // Hardware address (lower case, no colons) of the last valid, up, running, non-loopback
    // interface; empty when there is none. The first form asks the system.
    static QString hardwareAddress();
    static QString hardwareAddress(const QList<InterfaceFacts>& interfaces);
    // "1.5 2.0 ..." for the OpenGL versions a default context supports; empty without one.
    static QString openGlVersions();
    static VSystemInfo summary(const QString& language, bool automatic);

    // The updater's arguments. With authentication on, the user name and password are written
    // to an owner-only file in `folder` and the arguments end with "--credentials=<file>"; the
    // two credential arguments are always empty. credentialsFile receives the file's path.
    static QStringList arguments(const QByteArray& summaryHex, bool automatic, const VUpdaterProxy& proxy,
                                 const QString& folder, QString* credentialsFile = nullptr);
};
