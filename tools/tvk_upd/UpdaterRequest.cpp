/*
 * Turns the updater's command line into checked fields, then, in a separate step, replaces the
 * proxy user and password with those from the credentials file. parse() has to run first, since it
 * finds the file's name. Both report failure through a message and a false result, and may leave
 * fields already set when they do.
 */
#include "UpdaterRequest.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace
{

constexpr int kPositionalArguments = 7;
constexpr qint64 kMaxCredentialBytes = 4096;
const QLatin1String kCredentialsOption("--credentials=");

// Whole pairs of digits, at least one, so empty text is refused. The check is needed because
// QByteArray::fromHex skips characters that are not hexadecimal instead of failing.
bool isHex(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-fA-F]{2})+$"));
    return hex.match(text).hasMatch();
}

// The value is overwritten even when the result is false: with 0 for text that is no number, or
// with the number that is out of range.
bool readNumber(const QString& text, int low, int high, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= low && value <= high;
}

} // namespace

bool UpdaterRequest::parse(const QStringList& arguments, QString& error)
{
    QStringList positional;
    for (const QString& argument : arguments) {
        // The option may stand anywhere among the arguments, and the last one wins; the rest keep
        // their order as positional ones.
        if (argument.startsWith(kCredentialsOption))
            credentialsFile = argument.mid(kCredentialsOption.size());
        else
            positional << argument;
    }
    if (positional.size() != kPositionalArguments) {
        error =
            QStringLiteral("expected %1 arguments (summary, automatic, proxy type, proxy host, proxy port, "
                           "proxy user, proxy password), got %2")
                .arg(kPositionalArguments)
                .arg(positional.size());
        return false;
    }
    if (!isHex(positional[0])) {
        error = QStringLiteral("the summary is not hexadecimal text");
        return false;
    }
    summary = QByteArray::fromHex(positional[0].toLatin1());
    if (positional[1] != QLatin1String("0") && positional[1] != QLatin1String("1")) {
        error = QStringLiteral("the check kind must be 1 (automatic) or 0 (on request)");
        return false;
    }
    automatic = positional[1] == QLatin1String("1");
    if (!readNumber(positional[2], 0, 5, proxyType)) {
        error = QStringLiteral("unknown proxy type \"%1\"").arg(positional[2]);
        return false;
    }
    proxyHost = positional[3];
    // -1 is accepted besides the real port numbers.
    if (!readNumber(positional[4], -1, 65535, proxyPort)) {
        error = QStringLiteral("bad proxy port \"%1\"").arg(positional[4]);
        return false;
    }
    proxyUser = positional[5];
    proxyPassword = positional[6].toUtf8();
    return true;
}

bool UpdaterRequest::takeCredentials(QString& error)
{
    static const QRegularExpression name(QStringLiteral("^tvk_upd_[A-Za-z0-9]+\\.cred$"));
    const QFileInfo info(credentialsFile);
    // The pattern is held against the file name alone, not its folder. Links are refused
    // separately because isFile() follows them to their target.
    if (!name.match(info.fileName()).hasMatch() || info.isSymLink() || !info.isFile()) {
        error = QStringLiteral("the credentials file %1 is not one of ours; it is left alone")
                    .arg(credentialsFile);
        return false;
    }
    QFile file(credentialsFile);
    const bool opened = file.open(QIODevice::ReadOnly);
    QByteArray content = opened ? file.read(kMaxCredentialBytes) : QByteArray();
    file.close();
    // Deleted whether or not it could be read: it must not outlive the check.
    const bool removed = QFile::remove(credentialsFile);
    const QList<QByteArray> lines = content.split('\n');
    // Needs at least one line break: "user\nword" gives two lines, and lines after the second are
    // ignored.
    if (opened && lines.size() >= 2) {
        proxyUser = QString::fromUtf8(lines[0]);
        forgetPassword();
        proxyPassword = lines[1];
    }
    content.fill('\0');
    if (!opened || lines.size() < 2) {
        error = QStringLiteral("the credentials file %1 could not be read").arg(credentialsFile);
        return false;
    }
    // By now the user name and password are already taken over, although the result is false.
    if (!removed) {
        error = QStringLiteral("the credentials file %1 could not be deleted").arg(credentialsFile);
        return false;
    }
    return true;
}

void UpdaterRequest::forgetPassword()
{
    // Overwritten first, because clear() only lets go of the buffer.
    proxyPassword.fill('\0');
    proxyPassword.clear();
}
