/*
 * Starts the queue program as a child and stands in for its two peers, a client and a session
 * master. Child output, client packets and slave connections arrive as Qt signals whose handlers
 * append to lists, and the waits look at those lists again after each pass of the event loop. A
 * test that blocks without running the loop therefore sees nothing new. Daemon::start() returns
 * true once the queue has logged that it listens, so a Client connects after it. The remaining
 * helpers write scenes and scripts, fill in jobs and tidy text for comparison.
 */
#include "QueueTestSupport.h"

#include "RTHandshake.h"

#include "LocalStateConnection.h"
#include "QueueMessages.h"
#include "XMLPacket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

namespace QueueTest
{

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // The condition is asked before the deadline, so one that already holds succeeds even with
        // a timeout of 0.
        if (deadline.hasExpired())
            return false;
        // The 50 ms cap one pass, so a steady stream of events cannot keep the condition and the
        // deadline from being looked at.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Works by text substitution on the cube scene. An empty string as the result means that reading,
// patching or writing failed.
QString writeCubeJob(const QString& path, const QString& outputFolder, int frames)
{
    QFile cube(QStringLiteral(VISTREL_TEST_DATA "/cube.bip"));
    if (!cube.open(QIODevice::ReadOnly))
        return {};
    QByteArray text = cube.readAll();
    // Begins with the very line it will replace, so the scene keeps its revision and gains the
    // render settings after it.
    QByteArray settings =
        "  \"revision\" int 1\n"
        "  \"render_width\" int 64\n  \"render_height\" int 64\n  \"render_samples\" int 1\n"
        "  \"render_output_type\" int 5\n  \"render_standalone\" int 1\n"
        "  \"render_folder\" string \"" +
        outputFolder.toUtf8() + "\"\n";
    QByteArray output;
    if (frames > 0) {
        // Frame numbers are inclusive and start at 0: 6 frames give first 0 and last 5. The %d
        // goes into the scene unexpanded.
        settings += "  \"animation_rendering\" int 1\n  \"animation_begin_time\" float 0\n"
                    "  \"animation_end_time\" float 1\n  \"animation_number_of_frames\" int " +
                    QByteArray::number(frames) +
                    "\n  \"animation_first_frame\" int 0\n  \"animation_last_frame\" int " +
                    QByteArray::number(frames - 1) +
                    "\n  \"animation_filenames\" string \"frame.%d.png\"\n  \"frames_output\" int 1\n"
                    "  \"video_output\" int 0\n";
        output = "output \"" + QDir(outputFolder).filePath(QStringLiteral("frame.%d.png")).toUtf8() +
                 "\" \"png\" \"rgb\"\n";
    } else {
        output = "output \"" + QDir(outputFolder).filePath(QStringLiteral("still.png")).toUtf8() +
                 "\" \"png\" \"rgb\"\n";
    }
    // QByteArray::replace() does nothing when the text is absent, so without this check a changed
    // cube file would yield a job lacking its size and output folder.
    if (!text.contains("  \"revision\" int 1\n"))
        return {};
    text.replace("  \"revision\" int 1\n", settings);
    text += output;
    QFile job(path);
    // Comparing the byte count catches a short write. The file is flushed and closed when it goes
    // out of scope, before the caller uses the path.
    if (!job.open(QIODevice::WriteOnly) || job.write(text) != text.size())
        return {};
    return path;
}

QueueJobExtended renderJob(const QString& scene, int frames)
{
    QueueJobExtended job;
    job.file = scene;
    job.output = QFileInfo(scene).completeBaseName();
    // Still: image (1) marked as still (1); animation: animation (2) writing frames (8).
    job.typeFlags = frames > 0 ? 2 | 8 : 1;
    // A still counts as one frame: 0 gives 1, while 6 stays 6.
    job.totalFrames = std::max(frames, 1);
    job.version = QStringLiteral("5.0.80");
    return job;
}

// Fills in the scene, the version and the target cluster; the output name, type flags and frame
// count keep the defaults of QueueJobExtended.
QueueJobExtended sessionJob(const QString& scene, const QString& cluster)
{
    QueueJobExtended job;
    job.file = scene;
    job.version = QStringLiteral("5.0.80");
    job.targeted = true;
    job.target = cluster;
    return job;
}

QString writeRecordingProgram(const QString& path, const QString& record, int status, const QByteArray& says)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    const QByteArray saying = says.isEmpty() ? QByteArray() : "echo '" + says + "' >&2\n";
    // "$*" joins the arguments with spaces, so the record does not show where one ended. Appending
    // lets repeated runs add up, one line per run. The paths and the message sit in single quotes
    // and must not contain one.
    file.write("#!/bin/sh\necho \"$*\" >> '" + record.toUtf8() + "'\n" + saying + "exit " +
               QByteArray::number(status) + "\n");
    // Linux refuses to execute a file that is still open for writing, so it is closed before
    // anyone can run it.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// A file that cannot be opened gives the same empty list as an empty one, and blank lines are
// dropped.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList untagged(const QStringList& names)
{
    // For example "jobs/job-4711-0a1b2c3d-1-0.log" becomes "jobs/job-1-0.log". The first group
    // keeps the slash, if there was one; names without the tag pass unchanged.
    static const QRegularExpression tag(QStringLiteral(R"((^|/)job-\d+-[0-9a-f]{8}-)"));
    QStringList out;
    for (QString name : names)
        out << name.replace(tag, QStringLiteral("\\1job-"));
    return out;
}

Daemon::Daemon(const QString& folder) : folder(folder)
{
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
}

// The child is stopped here rather than by the QProcess destructor: the output handler writes to
// lines and pending, which are declared after process and so are destroyed before it.
Daemon::~Daemon()
{
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        // Ten seconds for an orderly end, then a kill; the last wait collects the killed child.
        if (!process.waitForFinished(10000))
            process.kill();
        process.waitForFinished();
    }
}

QString Daemon::socketPath() const
{
    return QDir(folder).filePath(QStringLiteral("queue.socket"));
}

bool Daemon::start(const QString& configText)
{
    const QString config = QDir(folder).filePath(QStringLiteral("queue.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configText.toUtf8()) < 0)
        return false;
    file.close();
    // The renders run without a display, with their configuration and data in the scratch folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The added variables go in first, so the scratch folders set below win over them.
    // addEnvironment() has no effect on a queue already started.
    environment.insert(extra);
    environment.insert(QStringLiteral("VISTREL5"), QDir(folder).filePath(QStringLiteral("resources")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(folder).filePath(QStringLiteral("data")));
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral(QUEUE_PROGRAM),
                  {QStringLiteral("--config"), config, QStringLiteral("--socket"), socketPath()});
    // A program that cannot start or exits early fails here at once instead of using up the 30
    // seconds, because waitForLog() also watches the process state.
    return waitForLog(QStringLiteral("listening on"), 30000);
}

// Searches the whole log since the start, so a text logged before the call succeeds immediately.
bool Daemon::waitForLog(const QString& text, int timeoutMs)
{
    const auto seen = [&] {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.contains(text); });
    };
    // The end of the process also ends the wait; the second look at the log then decides, so a
    // line written just before the exit still counts.
    return waitFor([&] { return seen() || process.state() == QProcess::NotRunning; }, timeoutMs) && seen();
}

// Reading the error channel empties it: a second call repeats the logged lines but brings only
// newer error output.
QString Daemon::errors()
{
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n') +
           QString::fromLocal8Bit(process.readAllStandardError());
}

void Daemon::readLines()
{
    // Output arrives in arbitrary pieces: "job 1 do" and then "ne\n" become one line. An
    // unfinished rest stays in pending.
    pending += process.readAllStandardOutput();
    qsizetype end = 0;
    while ((end = pending.indexOf('\n')) >= 0) {
        lines << QString::fromLocal8Bit(pending.left(end));
        pending.remove(0, end + 1);
    }
}

Client::Client() : channel(std::make_unique<LocalStateConnection>())
{
    QObject::connect(channel.get(), &LocalStateConnection::xmlPacket, [this](const XMLPacket* packet) {
        QVariantMap values;
        for (auto it = packet->values().begin(); it != packet->values().end(); ++it)
            values.insert(it.key(), it.value());
        received.append({packet->type(), values});
    });
}

// Defined here because the unique_ptr needs the complete LocalStateConnection, which the header
// only declares.
Client::~Client() = default;

bool Client::connectTo(const QString& socket, int timeoutMs)
{
    channel->connectTo(socket, false);
    return QueueTest::waitFor([&] { return channel->socketState() == LocalSocket::Connected; }, timeoutMs);
}

void Client::send(int type, const QVariantMap& values)
{
    auto* packet = new XMLPacket(type);
    for (auto it = values.begin(); it != values.end(); ++it)
        (*packet)[it.key()] = it.value();
    channel->sendPacket(packet);
}

void Client::sendJobs(const QList<QueueJobExtended>& jobs)
{
    QVariantList list;
    for (const QueueJobExtended& job : jobs)
        list << QVariant::fromValue(job);
    send(QueueMessage::SubmitJobs, {{QLatin1String(QueueMessage::Key::Jobs), list},
                                    {QLatin1String(QueueMessage::Key::ExtendedJob), true}});
}

std::optional<QVariantMap> Client::waitFor(int type, int timeoutMs)
{
    const auto find = [&] {
        return std::find_if(received.begin(), received.end(),
                            [&](const auto& entry) { return entry.first == type; });
    };
    if (!QueueTest::waitFor([&] { return find() != received.end(); }, timeoutMs))
        return std::nullopt;
    // The message is taken out of the list, so the next wait for this type gets a later one, while
    // other types stay queued in order. The values are copied before erase() invalidates the
    // iterator.
    const auto found = find();
    const QVariantMap values = found->second;
    received.erase(found);
    return values;
}

QList<int> Client::receivedTypes() const
{
    QList<int> types;
    for (const auto& entry : received)
        types << entry.first;
    return types;
}

void Client::close()
{
    channel->disconnectFromServer();
}

SlaveCatcher::SlaveCatcher() : server(std::make_unique<QTcpServer>()), secret(RTHello::newSecret())
{
    // Port 0 lets the system choose a free one, which port() then reports.
    server->listen(QHostAddress::LocalHost, 0);
    QObject::connect(server.get(), &QTcpServer::newConnection, [this] { onConnection(); });
}

SlaveCatcher::~SlaveCatcher()
{
    qDeleteAll(sockets);
}

quint16 SlaveCatcher::port() const
{
    return server->serverPort();
}

// True as well when nothing has connected yet, so wait for the hellos first.
bool SlaveCatcher::allClosed() const
{
    return std::all_of(sockets.begin(), sockets.end(), [](const QTcpSocket* socket) {
        return socket->state() == QAbstractSocket::UnconnectedState;
    });
}

void SlaveCatcher::onConnection()
{
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        // Sockets come as children of the server; without a parent they belong to the list alone,
        // and the destructor deletes them.
        socket->setParent(nullptr);
        sockets << socket;
        // The hello: "VSRT", 4 bytes, the kind (int32 LE, 0 for the state connection), 4 bytes,
        // the slave id (uint64 LE). The reply is "VSRT" and a nonce; the slave proves it holds
        // the session secret with the HMAC of reply, kind and id.
        QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
            // The progress of the handshake is kept in properties of the socket, since hello and
            // proof may arrive over several calls. Too few bytes simply stay buffered until the
            // next one.
            if (!socket->property("greeted").toBool()) {
                if (socket->bytesAvailable() < RTHello::HelloBytes)
                    return;
                const QByteArray hello = socket->read(RTHello::HelloBytes);
                socket->setProperty("greeted", true);
                if (!hello.startsWith("VSRT"))
                    return;
                const auto* bytes = reinterpret_cast<const uchar*>(hello.constData());
                const QByteArray reply = RTHello::reply(RTHello::newNonce());
                // Offsets follow from the layout: 4 + 4 = 8 for the kind, 8 + 4 + 4 = 16 for the
                // id.
                socket->setProperty("kind", qFromLittleEndian<qint32>(bytes + 8));
                socket->setProperty("id", qFromLittleEndian<quint64>(bytes + 16));
                socket->setProperty("reply", reply);
                socket->write(reply);
            }
            // Reached right after the hello too, in case the proof is already buffered. An invalid
            // property means not judged yet, which differs from a stored false.
            if (socket->property("proven").isValid() || socket->bytesAvailable() < RTHello::ProofBytes)
                return;
            const int kind = socket->property("kind").toInt();
            const quint64 id = socket->property("id").toULongLong();
            const bool proven = socket->read(RTHello::ProofBytes) ==
                                RTHello::proof(secret, socket->property("reply").toByteArray(), kind, id);
            socket->setProperty("proven", proven);
            // Proven connections of other kinds are left out of ids, so a slave is not counted
            // again for them.
            if (!proven)
                ++refused;
            else if (kind == RTHello::StateConnection)
                ids << id;
        });
    }
}

} // namespace QueueTest
