// The query server's clients: request frames, the four commands and their answers.
#include "VImportHost.h"
#include "VLinkWire.h"
#include "VQueryServer.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtEndian>

#include <exception>
#include <memory>

using namespace vistrel_link;

namespace
{

// Refused sizes never reach the worker, and the bound makes the later cast to int harmless. At
// four bytes a pixel, the largest picture is 4,194,304 bytes, or 5,592,408 characters in base64,
// which stays under MaxUnsentAnswerBytes.
constexpr unsigned kLargestRendering = 1024;

// An answer's XML: indented, one element a line, no declaration.
struct AnswerWriter {
    // The writer keeps a pointer to text, so text must stay declared before it: it is then built
    // first and destroyed last.
    AnswerWriter() : writer(&text) { writer.setAutoFormatting(true); }
    QByteArray text;
    QXmlStreamWriter writer;
};

// Six significant digits, so 0.1234567 is written as 0.123457 and 1234567 as 1.23457e+06; a client
// must accept the exponent form.
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

void writeVector(QXmlStreamWriter& writer, const char* name, const double v[3])
{
    writer.writeStartElement(QLatin1String(name));
    writer.writeAttribute(QStringLiteral("x"), number(v[0]));
    writer.writeAttribute(QStringLiteral("y"), number(v[1]));
    writer.writeAttribute(QStringLiteral("z"), number(v[2]));
    writer.writeEndElement();
}

bool visible(const VQueryNode& node)
{
    return node.shown && !node.deleted;
}

} // namespace

// One signal can stand for several connections, hence the loop. A client gets its entry in pending
// only when its first bytes arrive, so the other methods must cope with a listed client that has
// none.
void VQueryServer::newConnection()
{
    while (server && server->hasPendingConnections()) {
        QTcpSocket* client = server->nextPendingConnection();
        clients.append(client);
        connect(client, &QTcpSocket::readyRead, this, &VQueryServer::clientReadyRead);
        connect(client, &QTcpSocket::disconnected, this, &VQueryServer::clientDisconnected);
    }
}

void VQueryServer::clientDisconnected()
{
    auto* client = qobject_cast<QTcpSocket*>(sender());
    if (!client)
        return;
    // What it still asked goes with it.
    clients.removeAll(client);
    forgetWork(client);
    // The socket is still emitting the signal that led here, so it may only be deleted once
    // control is back in the event loop.
    client->deleteLater();
}

// The entry is looked up before it is removed, because only it tells whether the running preview
// belongs to this client. The worker is merely asked to stop here; previewFinished still cleans up
// after it and finds nobody waiting.
void VQueryServer::forgetWork(QTcpSocket* client)
{
    const auto work = pending.constFind(client);
    // Nobody waits for the preview that renders for it any more.
    if (work != pending.cend() && previewThread && work->awaitedPreview == previewNumber && host)
        host->stopMaterialPreview();
    pending.remove(client);
}

void VQueryServer::dropClient(QTcpSocket* client)
{
    // Disconnected first: abort() emits disconnected, which would otherwise run clientDisconnected
    // for the same socket in the middle of this.
    client->disconnect(this);
    clients.removeAll(client);
    forgetWork(client);
    client->abort();
    client->deleteLater();
}

// A frame is a 4-byte little-endian length followed by that many bytes: 05 00 00 00 announces a
// body of five. The length is checked before the body is waited for, so an oversized announcement
// ends the connection at once. An incomplete frame stays in the client's buffer until the next
// read.
void VQueryServer::clientReadyRead()
{
    auto* client = qobject_cast<QTcpSocket*>(sender());
    if (!client || !clients.contains(client))
        return;
    qDebug("Receiving data from client");
    // A frame is taken once all of it arrived; several frames in one read are all taken.
    QByteArray& buffer = pending[client].buffer;
    buffer.append(client->readAll());
    while (buffer.size() >= 4) {
        const qint32 length = qFromLittleEndian<qint32>(buffer.constData());
        if (length < 0 || length > kMaxQueryRequest) {
            sendReply(client, QByteArrayLiteral("Request too large"));
            // This removes the entry that buffer refers to, so nothing below may touch buffer
            // again; disconnectFromHost still lets the reply go out first.
            forgetWork(client);
            client->disconnectFromHost();
            return;
        }
        if (buffer.size() < 4 + length)
            return;
        const QByteArray body = buffer.mid(4, length);
        buffer.remove(0, 4 + length);
        queueRequest(client, body);
        // queueRequest may have dropped the client, and then buffer refers to an entry that no
        // longer exists. Membership in clients is the test for that.
        if (!clients.contains(client))
            return;
    }
}

// Each start element is a command, nested or not, in document order. XML allows one root element,
// so two commands side by side yield the first one and then a "Malformed request" answer, while a
// command nested in another gives two. A parse error is queued like a command, so that its answer
// keeps its place behind the earlier ones.
void VQueryServer::queueRequest(QTcpSocket* client, const QByteArray& body)
{
    QList<QueuedCommand> commands;
    QXmlStreamReader reader(body);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Reached at the 33rd element: the whole request is refused and none of its commands are
        // queued. This reply goes out at once, ahead of the answers to earlier requests that still
        // wait.
        if (commands.size() == MaxCommandsPerRequest) {
            sendReply(
                client,
                QStringLiteral("A request may hold at most %1 commands").arg(MaxCommandsPerRequest).toUtf8());
            return;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        QueuedCommand command;
        command.name = reader.name().toString();
        // Presence is kept apart from the value because a missing or unreadable number converts to
        // 0: id="abc" counts as given with id 0, and size="-5" becomes 0, which the range check
        // refuses later.
        command.hasId = attributes.hasAttribute(QStringLiteral("id"));
        command.id = attributes.value(QStringLiteral("id")).toLongLong();
        command.hasSize = attributes.hasAttribute(QStringLiteral("size"));
        command.size = attributes.value(QStringLiteral("size")).toUInt();
        commands.append(command);
    }
    // The commands before the fault are answered, then the fault is named.
    if (reader.hasError()) {
        QueuedCommand broken;
        broken.error = QStringLiteral("Malformed request: %1").arg(reader.errorString()).toUtf8();
        commands.append(broken);
    }
    // The bound counts what already waits plus this request: with 250 waiting, six more are
    // accepted and seven drop the client. After dropClient the reference work is dead, hence the
    // return.
    ClientWork& work = pending[client];
    if (work.commands.size() + commands.size() > MaxWaitingCommands) {
        qWarning("Query client dropped: too many commands waiting");
        dropClient(client);
        return;
    }
    work.commands += commands;
    scheduleWork();
}

void VQueryServer::scheduleWork()
{
    if (workScheduled)
        return;
    // The flag keeps at most one call pending however many requests arrive. The zero timer goes
    // through the event loop, which lets the window's events in between two commands.
    workScheduled = true;
    QTimer::singleShot(0, this, &VQueryServer::serveNextCommand);
}

// While a client awaits its preview nothing of its queue is served, not even an error, so answers
// keep the order of the commands.
bool VQueryServer::canServe(QTcpSocket* client) const
{
    const auto work = pending.constFind(client);
    if (work == pending.cend() || work->commands.isEmpty() || work->awaitedPreview != 0)
        return false;
    // A rendering waits while the worker renders another client's.
    const QueuedCommand& next = work->commands.first();
    return !previewThread || !next.error.isEmpty() || next.name != QLatin1String("get_material_rendering");
}

// nextClient is the place served last, and the search starts one behind it: with three clients and
// nextClient 2 it tries 0, 1, 2. The modulo also brings an index back into range after clients
// have left, and an empty list never enters the loop.
void VQueryServer::serveNextCommand()
{
    workScheduled = false;
    for (qsizetype tried = 0; tried < clients.size(); ++tried) {
        nextClient = (nextClient + 1) % clients.size();
        QTcpSocket* client = clients[nextClient];
        if (!canServe(client))
            continue;
        // A client that does not read its answers gets no more of them.
        if (client->bytesToWrite() > MaxUnsentAnswerBytes) {
            qWarning("Query client dropped: its answers are not read");
            dropClient(client);
            // The list has just changed under the loop, so the search ends here; the check below
            // schedules the rest.
            break;
        }
        const QueuedCommand command = pending[client].commands.takeFirst();
        runCommand(client, command);
        break;
    }
    // Work that waits for the worker is taken up again when the preview is done.
    for (QTcpSocket* client : std::as_const(clients))
        if (canServe(client)) {
            scheduleWork();
            return;
        }
}

// Every branch sends one reply at once, except an accepted rendering, whose reply comes from
// previewFinished.
void VQueryServer::runCommand(QTcpSocket* client, const QueuedCommand& command)
{
    if (!command.error.isEmpty()) {
        sendReply(client, command.error);
    } else if (command.name == QLatin1String("get_active_camera")) {
        sendActiveCamera(client);
    } else if (command.name == QLatin1String("get_object_list")) {
        sendObjectList(client);
    } else if (command.name == QLatin1String("get_material_info")) {
        if (!command.hasId)
            sendReply(client, QByteArrayLiteral("<get_material_info/> is missing the id attribute"));
        else
            sendMaterialInfo(client, command.id);
    } else if (command.name == QLatin1String("get_material_rendering")) {
        if (!command.hasId || !command.hasSize)
            sendReply(client,
                      QByteArrayLiteral("<get_material_rendering/> is missing the id or the size attribute"));
        else
            sendMaterialRendering(client, command.id, command.size);
    } else {
        qWarning("Unknown xml token");
        sendReply(client, QStringLiteral("Unknown command: %1").arg(command.name).toUtf8());
    }
}

// Answers are framed like requests: 300 bytes are preceded by 2C 01 00 00. What the system does
// not take at once stays in the socket's buffer and counts towards the unsent bound checked in
// serveNextCommand.
void VQueryServer::sendReply(QTcpSocket* socket, const QByteArray& bytes)
{
    const qint32 length = qToLittleEndian(qint32(bytes.size()));
    socket->write(reinterpret_cast<const char*>(&length), sizeof length);
    socket->write(bytes);
    socket->flush();
}

void VQueryServer::sendActiveCamera(QTcpSocket* socket)
{
    double position[3] = {0, 0, 0}, direction[3] = {0, 0, 0}, up[3] = {0, 0, 0};
    if (host)
        host->queryCamera(position, direction, up);
    AnswerWriter answer;
    answer.writer.writeStartElement(QStringLiteral("camera"));
    writeVector(answer.writer, "position", position);
    writeVector(answer.writer, "direction", direction);
    writeVector(answer.writer, "up", up);
    answer.writer.writeEndElement();
    sendReply(socket, answer.text);
}

// Hiding is not inherited: a hidden or deleted node writes no element, yet its children are still
// visited. A type 1 node encloses its children, while a type 2 element is closed before them, so
// they follow it as siblings. A visible type 1 node with two visible type 2 children gives a named
// group holding an unnamed group with both objects.
void VQueryServer::writeObjectNode(QXmlStreamWriter& writer, const VQueryNode& node)
{
    bool openedGroup = false;
    if (visible(node)) {
        if (node.type == 2) {
            writer.writeStartElement(QStringLiteral("object"));
            writer.writeAttribute(QStringLiteral("name"), QString::fromUtf8(node.name));
            if (node.materialId != -1)
                writer.writeAttribute(QStringLiteral("material_id"), QString::number(node.materialId));
            writer.writeEndElement();
        } else if (node.type == 1) {
            writer.writeStartElement(QStringLiteral("group"));
            writer.writeAttribute(QStringLiteral("name"), QString::fromUtf8(node.name));
            openedGroup = true;
        }
    }
    if (!node.children.empty()) {
        // Only the first child decides on the extra group: if it is hidden, the others are written
        // without one.
        const bool wrap = node.children.size() >= 2 && visible(node.children.front());
        if (wrap)
            writer.writeStartElement(QStringLiteral("group"));
        for (const VQueryNode& child : node.children)
            writeObjectNode(writer, child);
        if (wrap)
            writer.writeEndElement();
    }
    if (openedGroup)
        writer.writeEndElement();
}

void VQueryServer::sendObjectList(QTcpSocket* socket)
{
    AnswerWriter answer;
    answer.writer.writeStartElement(QStringLiteral("objects"));
    if (host)
        for (const VQueryNode& node : host->querySceneNodes())
            writeObjectNode(answer.writer, node);
    answer.writer.writeEndElement();
    sendReply(socket, answer.text);
}

void VQueryServer::sendMaterialInfo(QTcpSocket* socket, qint64 id)
{
    AnswerWriter answer;
    answer.writer.writeStartElement(QStringLiteral("material_info"));
    // The host writes into the element that is already open; when it reports failure, the error
    // goes inside that same element.
    if (!host || !host->writeMaterialInfo(id, answer.writer))
        answer.writer.writeTextElement(QStringLiteral("error"),
                                       QStringLiteral("Could not find material_id: %1").arg(id));
    answer.writer.writeEndElement();
    sendReply(socket, answer.text);
}

// Must only run while no preview renders, since it overwrites previewThread and previewResult;
// canServe holds renderings back until then.
void VQueryServer::sendMaterialRendering(QTcpSocket* socket, qint64 id, unsigned size)
{
    if (size < 1 || size > kLargestRendering) {
        sendReply(
            socket,
            QStringLiteral("The rendering size must lie between 1 and %1").arg(kLargestRendering).toUtf8());
        return;
    }
    VMaterialPreviewJob job = host ? host->materialPreviewJob(id, int(size)) : VMaterialPreviewJob();
    if (!job) {
        sendReply(socket, renderingAnswer(id, false, {}));
        return;
    }
    // The picture renders and its answer is written on the worker; the client waits for it.
    auto result = std::make_shared<PreviewResult>();
    previewResult = result;
    // Counting up before use means the first preview is 1, so a number in use never equals the 0
    // that stands for no preview.
    pending[socket].awaitedPreview = ++previewNumber;
    previewThread = QThread::create([job = std::move(job), result, id] {
        QByteArray pixels;
        bool rendered = false;
        // An exception leaving the thread's function would end the program. The encoding is inside
        // the block too, so a failed allocation there also becomes an error answer.
        try {
            rendered = job(pixels);
            result->answer = renderingAnswer(id, rendered, pixels);
        } catch (const std::exception& error) {
            qWarning("Material preview failed: %s", error.what());
            result->answer = renderingAnswer(id, false, {});
        }
    });
    // The signal comes from the worker while this object lives on the GUI thread, so the slot is
    // queued there. Connecting before start() makes sure a quick job is not missed.
    connect(previewThread, &QThread::finished, this, &VQueryServer::previewFinished);
    previewThread->start();
}

// Runs on the worker as well as on the GUI thread, so it must not use members of the server; being
// static keeps it so.
QByteArray VQueryServer::renderingAnswer(qint64 id, bool rendered, const QByteArray& rgba)
{
    AnswerWriter answer;
    if (rendered) {
        answer.writer.writeTextElement(QStringLiteral("image_data"), QString::fromLatin1(rgba.toBase64()));
    } else {
        answer.writer.writeStartElement(QStringLiteral("image_data"));
        answer.writer.writeTextElement(QStringLiteral("error"),
                                       QStringLiteral("Could not find material: %1").arg(id));
        answer.writer.writeEndElement();
    }
    return answer.text;
}

void VQueryServer::previewFinished()
{
    // A finished signal queued before endPreview disconnected can still be delivered, with no
    // thread left.
    if (!previewThread)
        return;
    // The signal is emitted shortly before the thread has really ended, and deleting a running
    // QThread is fatal.
    previewThread->wait();
    delete previewThread;
    previewThread = nullptr;
    const std::shared_ptr<PreviewResult> result = std::move(previewResult);
    // The client that asked may have left meanwhile: then the answer goes nowhere.
    for (QTcpSocket* client : std::as_const(clients)) {
        const auto work = pending.find(client);
        if (work == pending.end() || work->awaitedPreview != previewNumber)
            continue;
        work->awaitedPreview = 0;
        sendReply(client, result->answer);
        break;
    }
    // Takes up the waiting client's later commands and the renderings of others that canServe held
    // back.
    scheduleWork();
}

void VQueryServer::endPreview()
{
    if (!previewThread)
        return;
    // Without this, previewFinished would also be called for a thread that is deleted here.
    previewThread->disconnect(this);
    // The host's job may look at its stop request only now and then: it is asked again until
    // the worker is through.
    do {
        if (host)
            host->stopMaterialPreview();
    } while (!previewThread->wait(QDeadlineTimer(50)));
    delete previewThread;
    previewThread = nullptr;
    previewResult.reset();
}
