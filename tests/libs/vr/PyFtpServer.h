// A real FTP server for a test: pyftpdlib on 127.0.0.1 at a port of its choosing, serving a
// scratch folder to one user with write rights. Its log (one line per MKD and per finished
// STOR) tells what the client asked for.
#pragma once
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

class PyFtpServer
{
  public:
    static constexpr const char* kUser = "deployer";
    static constexpr const char* kPassword = "s3cret-Pw";

    PyFtpServer()
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-m"), QStringLiteral("pyftpdlib"), QStringLiteral("-i"),
                       QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"),
                       QStringLiteral("-d"), root.path(), QStringLiteral("-u"), QString::fromLatin1(kUser),
                       QStringLiteral("-P"), QString::fromLatin1(kPassword), QStringLiteral("-w")});
        if (!process.waitForStarted(30000))
            return;
        // The server names its port once it listens; a busy machine may take a while to start it.
        static const QRegularExpression started(
            QStringLiteral(R"(starting FTP server on 127\.0\.0\.1:(\d+))"));
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && process.waitForReadyRead(int(deadline.remainingTime()))) {
            log += QString::fromUtf8(process.readAllStandardError());
            const QRegularExpressionMatch match = started.match(log);
            if (match.hasMatch()) {
                port = quint16(match.captured(1).toUInt());
                break;
            }
        }
    }
    ~PyFtpServer()
    {
        process.kill();
        process.waitForFinished(10000);
    }

    bool running() const { return port != 0; }
    QString folder() const { return root.path(); }
    // The server's log so far.
    QString serverLog()
    {
        log += QString::fromUtf8(process.readAllStandardError());
        return log;
    }
    // How often the log shows a command ("MKD", "STOR").
    int count(const QString& command)
    {
        const QRegularExpression line(QStringLiteral(R"(\]\s+%1\s)").arg(command));
        return int(serverLog().count(line));
    }

    // Reads the log until it shows a command at least this often (or the server goes quiet).
    int waitForCount(const QString& command, int expected)
    {
        while (count(command) < expected && process.waitForReadyRead(5000)) {
        }
        return count(command);
    }

    quint16 port = 0;

  private:
    QTemporaryDir root;
    QProcess process;
    QString log;
};
