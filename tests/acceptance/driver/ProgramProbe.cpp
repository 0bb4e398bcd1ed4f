#include "ProgramProbe.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QThread>

ProgramProbe::ProgramProbe() = default;
ProgramProbe::~ProgramProbe() = default;

bool ProgramProbe::connect(const QString& path, int timeoutMs)
{
    socketPath = path;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        if (socket->waitForConnected(1000))
            return true;
        // The program makes its socket early in its start; until then there is nothing to
        // connect to, and nothing to wait on but the file.
        QThread::msleep(50);
    }
    socket.reset();
    return false;
}

bool ProgramProbe::isConnected() const
{
    return socket && socket->state() == QLocalSocket::ConnectedState;
}

QJsonObject ProgramProbe::ask(const QJsonObject& request, int timeoutMs)
{
    auto failure = [](const QString& why) {
        return QJsonObject{{QLatin1String("ok"), false}, {QLatin1String("error"), why}};
    };
    if (!isConnected() && !(socket && connect(socketPath, 1000)))
        return failure(QStringLiteral("the probe is not connected"));
    socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket->flush();
    const QDeadlineTimer deadline(timeoutMs);
    while (!socket->canReadLine()) {
        if (deadline.hasExpired() || !socket->waitForReadyRead(int(deadline.remainingTime()))) {
            // A late answer must not be taken for the next request's: the next one reconnects.
            socket->abort();
            return failure(QStringLiteral("the program did not answer in time (busy, or gone)"));
        }
    }
    const QJsonDocument answer = QJsonDocument::fromJson(socket->readLine());
    return answer.isObject() ? answer.object() : failure(QStringLiteral("an answer that is no JSON object"));
}
