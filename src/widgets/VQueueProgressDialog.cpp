/*
 * Runs the conversation with the queue program behind a modal status window. connectToQueue()
 * opens the connection, connected() leads to a login after a short delay, and xmlPacket() accepts
 * the dialog or plans another try; sendPacket() sends a job and waits for its answer in the same
 * way. Signals from the connection drive each step while exec() blocks the caller. The current
 * link, the mode and the attempt count are shared by these steps.
 */
#include "VQueueProgressDialog.h"

#include "LocalConnection.h"
#include "QueueMessages.h"
#include "VQueueProgram.h"
#include "XMLPacket.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// The time allowed for the login answer. The message in timeout() says 30 sec in words, so change
// both together.
constexpr int kLoginTimeoutMs = 30000;
constexpr int kLoginDelayMs = 1000;
constexpr int kMasterRetryMs = 2000;
constexpr int kStartRetryMs = 5000;

} // namespace

VQueueProgressDialog::VQueueProgressDialog(LocalConnection* connection, const QString& queueProgram,
                                           QWidget* parent)
    : QDialog(parent, Qt::Sheet | Qt::WindowTitleHint | Qt::CustomizeWindowHint), link(connection),
      program(queueProgram), timer(new QTimer), status(new QLabel(tr("Status"), this)),
      close(new QPushButton(tr("Close"), this))
{
    setWindowTitle(tr("Vistrel Network Queue Connection"));
    setMinimumWidth(500);
    status->setAlignment(Qt::AlignCenter);
    close->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status);
    layout->addLayout(buttons);

    timer->setSingleShot(true);
    // With this as the context object, a waiting task is dropped when the dialog is destroyed, so
    // it cannot run on a dead dialog.
    schedule = [this](int delayMs, std::function<void()> task) {
        QTimer::singleShot(delayMs, this, std::move(task));
    };
    // The program is started detached, so it outlives both the dialog and this application; the
    // result only tells whether it started.
    startProgram = [](const QString& path) { return QProcess::startDetached(path, {}); };
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Giving up also disposes of the connection. After accept() it stays alive.
    if (link)
        connect(this, &QDialog::rejected, link, &QObject::deleteLater);
    connect(timer, &QTimer::timeout, this, &VQueueProgressDialog::timeout);
}

VQueueProgressDialog::~VQueueProgressDialog()
{
    // The timer was created without a parent, so nothing else deletes it.
    delete timer;
}

QString VQueueProgressDialog::statusText() const
{
    return status->text();
}

// Unique connections let sendPacket() watch a link that connectToQueue() already watches without
// each slot running twice. Sending does not ask for connected(), because that slot starts a login.
void VQueueProgressDialog::watch(LocalConnection* conn, bool withConnected)
{
    if (withConnected)
        connect(conn, &LocalConnection::connected, this, &VQueueProgressDialog::connected,
                Qt::UniqueConnection);
    connect(conn, &LocalConnection::disconnected, this, &VQueueProgressDialog::disconnected,
            Qt::UniqueConnection);
    connect(conn, &LocalConnection::errorString, this, &VQueueProgressDialog::errorString,
            Qt::UniqueConnection);
    connect(conn, &LocalConnection::xmlPacket, this, &VQueueProgressDialog::xmlPacket, Qt::UniqueConnection);
}

// Does not end the dialog: exec() goes on until the user presses Close, which rejects it, so the
// caller gets false only after the text could be read.
void VQueueProgressDialog::fail(const QString& text)
{
    status->setText(text);
    close->show();
}

bool VQueueProgressDialog::connectToQueue()
{
    mode = Connecting;
    ++attemptCount;
    if (!link)
        return false;
    watch(link, true);
    status->setText(tr("Connecting to Vistrel Network Queue"));
    link->connectToServer(QueueMessage::serverPath(), false);
    return exec() == QDialog::Accepted;
}

// The packet is given away by the caller: without a link it is deleted here, otherwise it is
// handed to the link.
bool VQueueProgressDialog::sendPacket(XMLPacket* packet)
{
    if (!link) {
        delete packet;
        return false;
    }
    mode = Sending;
    status->setText(tr("Sending job to Vistrel Network Queue"));
    watch(link, false);
    link->sendXMLPacket(packet);
    return exec() == QDialog::Accepted;
}

void VQueueProgressDialog::connected()
{
    timer->stop();
    status->setText(tr("Validating Vistrel Queue Connection"));
    schedule(kLoginDelayMs, [this] { sendQueueLogin(); });
}

void VQueueProgressDialog::sendQueueLogin()
{
    if (!link)
        return;
    link->sendXMLPacket(new XMLPacket(QueueMessage::Login));
    // The timeout counts from the login, so neither connecting nor the delay before it uses up any
    // of this time.
    timer->start(kLoginTimeoutMs);
}

void VQueueProgressDialog::xmlPacket(LocalConnection* conn, const XMLPacket* packet)
{
    Q_UNUSED(conn);
    timer->stop();
    const QString notSent = tr(
        "Could not send job to Vistrel Network Queue.\nCheck if Queue is connected to the Network Master.");
    if (packet->type() == QueueMessage::SubmitJobsAnswer) {
        if (packet->value(QueueMessage::Key::Accepted).toBool())
            accept();
        else
            fail(notSent);
    } else if (packet->type() == QueueMessage::LoginAnswer) {
        // The protocol version is judged before the master: an old queue fails at once, since
        // connecting again would not change its version.
        if (packet->value(QueueMessage::Key::ProtocolVersion).toInt() <
            QueueMessage::MinimumProtocolVersion) {
            fail(tr("Could not connect to Vistrel Network Queue.\nCheck if Queue is connected to the Network "
                    "Master.\nAlso check if Queue version is newer than %1")
                     .arg(VQueueProgram::programVersionText(true)));
        } else if (packet->value(QueueMessage::Key::HasMaster).toBool()) {
            // Without a master the queue may still be finding one, so the login is repeated on a
            // new connection. Starting from a count of 1, answers at counts 1, 2 and 3 each lead
            // to a retry, and the one at 4 fails.
            accept();
        } else if (attemptCount <= 3) {
            schedule(kMasterRetryMs, [this] { retryConnect(); });
        } else {
            fail(notSent);
        }
    }
}

void VQueueProgressDialog::errorString(const QString& str)
{
    Q_UNUSED(str);
    timer->stop();
    if (mode == Sending) {
        fail(
            tr("Failed to send job to the Vistrel Network Queue.\nPlease check if the Queue is installed and "
               "running."));
        return;
    }
    // Uses the same count as the retries for a missing master, but with a lower limit: errors at
    // counts 1 and 2 start the program and reconnect, and an error at 3 gives up. An empty program
    // path or a failed start gives up at once.
    if (!program.isEmpty() && attemptCount < 3) {
        status->setText(
            tr("Could not connect to the Vistrel Network Queue.\nTrying to start Queue and reconnect."));
        if (startProgram(program)) {
            status->setText(tr("Retry connecting to Vistrel Network Queue"));
            schedule(kStartRetryMs, [this] { retryConnect(); });
            return;
        }
    }
    fail(tr("Failed to connect to the Vistrel Network Queue.\nPlease check if the Queue is installed and "
            "running."));
}

// Replaces the link with a new one. The old link is deleted even if it is the one passed to the
// constructor, so a pointer kept outside must not be used after a retry. The new link needs its
// own signal connections, including the one that deletes it on rejection.
void VQueueProgressDialog::retryConnect()
{
    ++attemptCount;
    if (link)
        link->deleteLater();
    link = new LocalConnection;
    watch(link, true);
    connect(this, &QDialog::rejected, link, &QObject::deleteLater);
    link->connectToServer(QueueMessage::serverPath(), false);
}

void VQueueProgressDialog::disconnected(LocalConnection* conn)
{
    Q_UNUSED(conn);
    fail(tr("Disconnected from the Vistrel Network Queue"));
}

void VQueueProgressDialog::timeout()
{
    timer->stop();
    fail(tr("Failed to finished within 30 sec timeout period."));
}
