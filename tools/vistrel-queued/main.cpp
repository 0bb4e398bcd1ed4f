// vistrel-queued: the network queue program. Listens on the queue socket of this user, takes
// render jobs and realtime sessions from the application and runs them on the clusters of its
// configuration, as local children or Slurm job arrays. Every event is logged on standard
// output, one line each.
#include "QueueConfig.h"
#include "QueueJob.h"
#include "QueueMessages.h"
#include "QueueServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

void logLine(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// SIGTERM and SIGINT end the event loop, so the slaves and tasks are ended on the way out.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void quitOnSignals(QCoreApplication& application)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The given file; without one the user's "vistrel-queue.conf" when there is one, otherwise a
// local cluster over the programs beside this one.
std::optional<QueueConfig> readConfig(const QString& given, QString* error)
{
    if (!given.isEmpty())
        return QueueConfig::read(given, error);
    const QString own = QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                               QStringLiteral("Tarvik/vistrel-queue.conf"));
    if (!own.isEmpty())
        return QueueConfig::read(own, error);
    const QString jobs = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                             .filePath(QStringLiteral("Tarvik/vistrel-queue"));
    return QueueConfig::localDefault(QCoreApplication::applicationDirPath(), jobs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vistrel-queued"));
    registerQueueJobMetaTypes();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The Vistrel network queue."));
    parser.addHelpOption();
    const QCommandLineOption configOption(
        QStringLiteral("config"),
        QStringLiteral("The clusters (INI file); default: the user's Tarvik/vistrel-queue.conf, else one "
                       "local cluster."),
        QStringLiteral("FILE"));
    const QCommandLineOption socketOption(
        QStringLiteral("socket"),
        QStringLiteral("The socket to listen on (default: %1, or $%2).")
            .arg(QueueMessage::serverPath(), QLatin1String(QueueMessage::ServerPathVariable)),
        QStringLiteral("PATH"));
    parser.addOptions({configOption, socketOption});
    parser.process(application);
    QString error;
    const std::optional<QueueConfig> config =
        readConfig(parser.isSet(configOption) ? parser.value(configOption) : QString(), &error);
    if (!config) {
        std::fprintf(stderr, "vistrel-queued: %s\n", qPrintable(error));
        return 2;
    }

    quitOnSignals(application);
    QueueServer server(*config);
    QObject::connect(&server, &QueueServer::logLine, &logLine);
    const QString socket =
        parser.isSet(socketOption) ? parser.value(socketOption) : QueueMessage::serverPath();
    if (!server.listen(socket, &error)) {
        std::fprintf(stderr, "vistrel-queued: %s\n", qPrintable(error));
        return 1;
    }
    logLine(QStringLiteral("listening on %1 with %2 clusters").arg(socket).arg(config->clusters.size()));
    return application.exec();
}
