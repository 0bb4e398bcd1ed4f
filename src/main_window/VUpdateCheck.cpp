/*
 * Collects what the updater is told when it starts: a system summary and an argument list.
 * summary() calls the helpers here for the language code, network address, OpenGL list and plug-in
 * versions and returns them in one VSystemInfo, while arguments() expects a summary already turned
 * into hex text. The proxy's user name and password take a separate path through a file on disk.
 * The methods are static and share no state.
 */
#include "VUpdateCheck.h"

#include "VConfigurationContext.h"
#include "VSystemHelpers.h"
#include "VTextFormat.h"

#include <QDir>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QTemporaryFile>

int VUpdateCheck::hoursSince2000(qint64 secondsSinceEpoch)
{
    // 946684800 is 2000-01-01 00:00 UTC in Unix seconds. The division drops the started hour:
    // 946692000 gives 2, and so does any second up to 946695599.
    return int((secondsSinceEpoch - 946684800) / 3600);
}

QString VUpdateCheck::proxyTypeArgument(int configuredType)
{
    // The stored setting and QNetworkProxy number their types differently, so each value is mapped
    // by hand. Both 1 (automatic) and the unset -1 end in the default branch.
    switch (configuredType) {
    case 0:
        return QStringLiteral("2"); // NoProxy
    case 2:
        return QStringLiteral("3"); // HttpProxy
    case 3:
        return QStringLiteral("1"); // Socks5Proxy
    default:
        return QStringLiteral("0"); // DefaultProxy
    }
}

qint8 VUpdateCheck::languageCode(const QString& language)
{
    // The position in this table is the code: "german" at index 2 yields 3, and an unlisted
    // language yields 0. Reordering or inserting names changes the codes sent, and the loop bound
    // has to match the table's length.
    static const char* const names[] = {"chinese",  "czech",  "german", "french",  "italian",
                                        "japanese", "korean", "polish", "spanish", "traditional_chinese"};
    for (int i = 0; i < 10; ++i)
        if (language == QLatin1String(names[i]))
            return qint8(i + 1);
    return 0;
}

QMap<QString, VSystemInfoTriple> VUpdateCheck::pluginVersionMap(const QMap<QString, QString>& versions)
{
    QMap<QString, VSystemInfoTriple> map;
    for (auto it = versions.begin(); it != versions.end(); ++it) {
        const QStringList parts = it.value().split(QLatin1Char('.'));
        // "5.2.1" becomes {5, 2, 0}, while "5" is left out of the map. A part that is not a number
        // turns into 0.
        if (parts.size() >= 2)
            map.insert(it.key(), VSystemInfoTriple{parts[0].toInt(), parts[1].toInt(), 0});
    }
    return map;
}

QString VUpdateCheck::hardwareAddress()
{
    QList<InterfaceFacts> facts;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        facts.append({i.isValid(), flags.testFlag(QNetworkInterface::IsUp),
                      flags.testFlag(QNetworkInterface::IsRunning),
                      flags.testFlag(QNetworkInterface::IsLoopBack), i.hardwareAddress()});
    }
    return hardwareAddress(facts);
}

QString VUpdateCheck::hardwareAddress(const QList<InterfaceFacts>& interfaces)
{
    QString address;
    for (const InterfaceFacts& i : interfaces) {
        // There is no break, so a later match replaces an earlier one. "00:1A:2B:3C:4D:5E" is
        // returned as "001a2b3c4d5e".
        if (i.valid && i.up && i.running && !i.loopback)
            address = i.hardwareAddress.toLower().remove(QLatin1Char(':'));
    }
    return address;
}

QString VUpdateCheck::openGlVersions()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    const QPair<int, int> version = context.format().version();
    static const int listed[][2] = {{1, 5}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {4, 0}};
    QString text;
    for (const auto& v : listed)
        if (qMakePair(v[0], v[1]) <= version)
            text += QStringLiteral("%1.%2 ").arg(v[0]).arg(v[1]);
    return text.trimmed();
}

VSystemInfo VUpdateCheck::summary(const QString& language, bool automatic)
{
    VSystemInfo info;
    info.text1 = QStringLiteral("TARVIK");
    info.text2 = hardwareAddress();
    info.text4 = userName();
    info.text5 = QHostInfo::localHostName();
    int versionCode = 0;
    const int os = currentOs(versionCode);
    info.text6 = osDisplayName(os, versionCode, 64) +
                 QStringLiteral(" %1 cores").arg(VConfigurationContext::usableCores()) +
                 QStringLiteral(" OGL ") + openGlVersions();
    info.byte1 = 5;
    info.byte2 = 0;
    info.byte3 = 'P';
    info.byte4 = 0;
    info.language = languageCode(language);
    info.byte6 = 1;
    info.byte7 = 0;
    info.flag1 = false;
    info.flag2 = automatic;
    const QMap<QString, QString> versions =
        installedPluginVersions(QStringLiteral("Vistrel 5"), QStringLiteral("Tarvik"));
    qDebug() << "Plugins" << versions;
    info.pluginVersions = pluginVersionMap(versions);
    return info;
}

QStringList VUpdateCheck::arguments(const QByteArray& summaryHex, bool automatic, const VUpdaterProxy& proxy,
                                    const QString& folder, QString* credentialsFile)
{
    // These seven arguments are positional, so the two empty ones must stay to keep the count.
    // Every early return below hands back exactly this list.
    QStringList args{QString::fromLatin1(summaryHex),
                     automatic ? QStringLiteral("1") : QStringLiteral("0"),
                     proxyTypeArgument(proxy.type),
                     proxy.host,
                     QString::number(proxy.port),
                     QString(),
                     QString()};
    if (!proxy.authenticate)
        return args;
    // Owner-only from creation (QTemporaryFile makes it 0600); kept for the updater to read
    // and delete.
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("tvk_upd_XXXXXX.cred")));
    // Otherwise the file would be deleted when `file` goes out of scope, before the updater could
    // open it.
    file.setAutoRemove(false);
    if (!file.open())
        return args; // no credentials rather than credentials in the open
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray content = proxy.userName.toUtf8() + '\n' + proxy.password.toUtf8() + '\n';
    // A short write counts as failure: "ann" and "pw" make 7 bytes with their newlines, and all 7
    // must be written and flushed.
    const bool written = file.write(content) == content.size() && file.flush();
    file.close();
    if (!written) {
        // With auto-remove off, a partly written file has to be deleted by hand. credentialsFile
        // stays untouched on this path.
        file.remove();
        return args;
    }
    if (credentialsFile)
        *credentialsFile = file.fileName();
    args << QStringLiteral("--credentials=") + file.fileName();
    return args;
}
