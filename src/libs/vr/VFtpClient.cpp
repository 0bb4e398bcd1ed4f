/*
 * Runs FTP commands one at a time over a libcurl multi handle, driven from the Qt event loop.
 * enqueue() stores a command and startNext() later takes it; a cd is settled locally, while the
 * others become a Transfer whose easy handle joins the multi handle. Socket notifiers and timers
 * call drive(), which lets libcurl work while its callbacks record data, progress and flags. Once
 * libcurl has returned, flushEvents() turns those records into signals and collectFinished() ends
 * the request through finishTransfer() or fail(). m_current and m_running name the command that
 * the single m_transfer serves.
 */
#include "VFtpClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace
{

void initializeCurlOnce()
{
    static std::once_flag once;
    // curl_global_init is meant to run once per process, so further clients, even on other
    // threads, pass through here without repeating it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A listing is the server's word: above this many bytes it is refused rather than held.
constexpr qsizetype kMaxListingBytes = 16 * 1024 * 1024;
// The lines of one multi-line reply that are kept; the rest of a longer reply is dropped.
constexpr qsizetype kMaxReplyLines = 200;

// Results after which the control connection is gone (or never came up).
bool connectionLost(CURLcode result)
{
    // finishTransfer() uses this to decide whether the state falls back to Unconnected. Results
    // not listed, such as a refused login or a missing folder, leave the state as it was.
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return true;
    default:
        return false;
    }
}

// A host that cannot smuggle a user, a port or a path into the address.
bool plainHost(const QString& host)
{
    // "ftp.example.org" and "[::1]" match; "user@host", "host:2121" and "host/dir" do not, because
    // '@' and '/' are in neither set and ':' is accepted only inside brackets.
    static const QRegularExpression name(QStringLiteral(R"(^(?:[A-Za-z0-9_.-]+|\[[0-9A-Fa-f:.]+\])$)"));
    return name.match(host).hasMatch();
}

// A name sent in a command line of its own may hold no line break.
bool plainName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'));
}

} // namespace

// The two notifiers of one socket libcurl asked to have watched. They are children of the client;
// the Watch itself is deleted by watchSocket() or by the client's destructor.
struct VFtpClient::Watch {
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

// Everything one request needs until it ends. libcurl keeps plain pointers to errorBuffer and to
// the quote list, so both must live as long as the easy handle uses them. The handle must be out
// of the multi handle before this is destroyed.
struct VFtpClient::Transfer {
    CURL* easy = nullptr;
    QByteArray url;
    QByteArray user;
    QByteArray password;
    curl_slist* quote = nullptr;
    QByteArray body;
    bool bodyTooLarge = false;
    std::unique_ptr<QFile> file;
    qint64 size = 0;
    qint64 progressNow = 0;
    qint64 progressReported = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer()
    {
        if (quote)
            curl_slist_free_all(quote);
        if (easy)
            curl_easy_cleanup(easy);
        // The password leaves memory with the transfer.
        password.fill('\0');
    }
};

VFtpClient::VFtpClient(QObject* parent) : QObject(parent)
{
    initializeCurlOnce();
    m_multi = curl_multi_init();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // CURL_SOCKET_TIMEOUT tells libcurl that its own timer ran out, not that a socket is ready.
    connect(m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
    m_kick = new QTimer(this);
    m_kick->setSingleShot(true);
    connect(m_kick, &QTimer::timeout, this, [this] { runAll(); });
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &VFtpClient::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &VFtpClient::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

VFtpClient::~VFtpClient()
{
    // An easy handle has to leave the multi handle before ~Transfer() cleans it up.
    if (m_transfer)
        curl_multi_remove_handle(m_multi, m_transfer->easy);
    m_transfer.reset();
    // The connection closes with the multi handle; nothing is called back any more.
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
    curl_multi_cleanup(m_multi);
    for (Watch* watch : std::as_const(m_watches))
        delete watch;
    m_password.fill(QLatin1Char('\0'));
}

int VFtpClient::connectToHost(const QString& host, quint16 port)
{
    return enqueue({0, ConnectToHost, host, {}, port});
}

int VFtpClient::login(const QString& user, const QString& password)
{
    return enqueue({0, Login, user, password, 0});
}

int VFtpClient::list()
{
    return enqueue({0, List, {}, {}, 0});
}

int VFtpClient::cd(const QString& name)
{
    return enqueue({0, Cd, name, {}, 0});
}

int VFtpClient::mkdir(const QString& name)
{
    return enqueue({0, Mkdir, name, {}, 0});
}

int VFtpClient::put(const QString& localPath, const QString& remoteName)
{
    return enqueue({0, Put, localPath, remoteName, 0});
}

int VFtpClient::currentId() const
{
    // Already 0 inside most commandFinished slots, since m_running is cleared first. When a login
    // takes over a connect request, it names the login while the connect is being reported, so
    // slots should go by the id in the signal.
    return m_running ? m_current.id : 0;
}

VFtpClient::Command VFtpClient::currentCommand() const
{
    return m_running ? m_current.command : None;
}

int VFtpClient::enqueue(Pending pending)
{
    // Ids start at 1, which leaves 0 free to mean "no command" in currentId() and startNext().
    // Connect, login and list queued on a new client get 1, 2 and 3.
    pending.id = m_nextId++;
    m_queue.append(pending);
    scheduleNext();
    return pending.id;
}

void VFtpClient::scheduleNext()
{
    // Commands start from the event loop, so a caller queues a whole batch before the first runs.
    if (m_startScheduled || m_running)
        return;
    // Keeps a batch of calls down to one posted startNext().
    m_startScheduled = true;
    QMetaObject::invokeMethod(this, &VFtpClient::startNext, Qt::QueuedConnection);
}

void VFtpClient::startNext()
{
    m_startScheduled = false;
    if (m_running)
        return;
    if (m_queue.isEmpty()) {
        // After a success m_current still holds the finished command, and that is the sign that
        // done is due. It is cleared before the signal, so another pass over an empty queue
        // reports nothing; fail() clears it too, having sent done(true) itself.
        if (m_current.id != 0) {
            m_current = {};
            emit done(false);
        }
        return;
    }
    m_current = m_queue.takeFirst();
    m_running = true;
    emit commandStarted(m_current.id);
    switch (m_current.command) {
    case ConnectToHost:
        startConnect();
        break;
    case Login:
        // Reached when the login did not ride on the connect request, for example because it was
        // queued after the connect had finished.
        m_user = m_current.first;
        m_password = m_current.second;
        startTransfer(m_current);
        break;
    case Cd:
        // With m_folder {"a"}, cd("b/c") gives {"a", "b", "c"} and ".." then gives {"a", "b"}. In
        // the login folder ".." changes nothing.
        if (m_current.first == QLatin1String("..")) {
            if (!m_folder.isEmpty())
                m_folder.removeLast();
        } else if (m_current.first != QLatin1String(".")) {
            m_folder.append(m_current.first.split(QLatin1Char('/'), Qt::SkipEmptyParts));
        }
        // The server is not asked, so a folder that does not exist shows up as the failure of a
        // later list or put.
        finishImmediately(m_current);
        break;
    default:
        startTransfer(m_current);
        break;
    }
}

void VFtpClient::startConnect()
{
    m_host = m_current.first;
    m_port = m_current.port;
    m_folder.clear();
    m_greeted = false;
    if (!plainHost(m_host)) {
        fail(tr("Invalid host name: %1").arg(m_host), true);
        return;
    }
    // The login queued behind the connection rides on the same request: connecting, the
    // greeting and the login are one exchange on one control connection.
    if (!m_queue.isEmpty() && m_queue.first().command == Login) {
        m_user = m_queue.first().first;
        m_password = m_queue.first().second;
    }
    setState(Connecting);
    startTransfer(m_current);
}

QString VFtpClient::urlFor(const QString& name, bool folder, bool inModelledFolder) const
{
    QString url = QStringLiteral("ftp://%1:%2/").arg(m_host).arg(m_port);
    const QStringList parts = inModelledFolder ? m_folder : QStringList();
    for (const QString& part : parts)
        url += QString::fromLatin1(QUrl::toPercentEncoding(part)) + QLatin1Char('/');
    if (!folder)
        url += QString::fromLatin1(QUrl::toPercentEncoding(name));
    return url;
}

void VFtpClient::startTransfer(const Pending& pending)
{
    // Held locally until the setup is complete: an early return through fail() then frees the easy
    // handle here, and m_transfer stays empty.
    auto transfer = std::make_unique<Transfer>();
    CURL* easy = curl_easy_init();
    transfer->easy = easy;
    const bool upload = pending.command == Put;
    if (upload) {
        if (!plainName(pending.second)) {
            fail(tr("Invalid file name: %1").arg(pending.second), false);
            return;
        }
        transfer->file = std::make_unique<QFile>(pending.first);
        if (!transfer->file->open(QIODevice::ReadOnly)) {
            fail(tr("Could not read from file: %1").arg(pending.first), false);
            return;
        }
        // Taken once at the start; it is both the length announced to libcurl and the total in
        // dataTransferProgress.
        transfer->size = transfer->file->size();
    }
    if (pending.command == Mkdir) {
        if (!plainName(pending.first) || pending.first.contains(QLatin1Char('/'))) {
            fail(tr("Invalid folder name: %1").arg(pending.first), false);
            return;
        }
        // Sent before curl changes folders, so it names the new folder from the login folder:
        // the modelled folder, then the single new name.
        QString target = m_entryPath;
        // An entry path of "/" gets no second slash. With "/home/u", folder {"a"} and name "new"
        // the command becomes "MKD /home/u/a/new".
        if (!target.endsWith(QLatin1Char('/')))
            target += QLatin1Char('/');
        for (const QString& part : std::as_const(m_folder))
            target += part + QLatin1Char('/');
        transfer->quote =
            curl_slist_append(nullptr, ("MKD " + (target + pending.first).toUtf8()).constData());
    }
    // A mkdir asks for the login folder itself: nothing to change into, nothing to list.
    transfer->url = pending.command == Mkdir ? urlFor(QString(), true, false).toUtf8()
                                             : urlFor(upload ? pending.second : QString(), !upload).toUtf8();
    transfer->user = m_user.toUtf8();
    transfer->password = m_password.toUtf8();

    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
    // Limits the wait for a server reply, in seconds, not the length of a whole transfer, so a
    // long upload is not cut off by it.
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, 60L);
    // The data connection goes to the control connection's address, whatever PASV names.
    curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // With no user set, libcurl logs in anonymously.
    if (!transfer->user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, transfer->user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, transfer->password.constData());
    }
    // The server's replies move the state; nothing of the exchange is printed.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    // libcurl calls the debug function only while CURLOPT_VERBOSE is on, so the state changes in
    // flushEvents() depend on both options.
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &VFtpClient::onDebug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    if (pending.command == List) {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &VFtpClient::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    } else if (upload) {
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &VFtpClient::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(transfer->size));
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &VFtpClient::onTransferInfo);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    } else {
        // Connect, login and mkdir move no data; the request ends after the control exchange and
        // the quoted command, if there is one.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        if (transfer->quote)
            curl_easy_setopt(easy, CURLOPT_QUOTE, transfer->quote);
    }
    // Otherwise a failure without a reply of its own would be reported with the words of an
    // earlier command.
    m_lastReply.clear();
    m_replyLines.clear();
    // The callbacks reach the request through m_transfer, so it is set before the handle is added.
    // Adding makes libcurl ask for a timeout through onTimer(), and its expiry starts the work
    // from the event loop.
    m_transfer = std::move(transfer);
    curl_multi_add_handle(m_multi, easy);
}

void VFtpClient::finishImmediately(const Pending& pending)
{
    // Cleared before the signal, so that a command queued from a commandFinished slot can be
    // scheduled. m_current is kept for startNext(), which needs its id to send done.
    m_running = false;
    emit commandFinished(pending.id, false);
    scheduleNext();
}

void VFtpClient::fail(const QString& text, bool lost)
{
    m_errorString = text;
    if (m_transfer) {
        curl_multi_remove_handle(m_multi, m_transfer->easy);
        m_transfer.reset();
    }
    if (lost)
        setState(Unconnected);
    // The id is saved before m_current is cleared. The queue is emptied before commandFinished
    // goes out, so commands that a slot queues in answer to the failure are kept and run.
    const int id = m_current.id;
    m_running = false;
    m_queue.clear();
    m_current = {};
    emit commandFinished(id, true);
    emit done(true);
}

void VFtpClient::setState(State state)
{
    // The same state can be reached twice: the greeting sets Connected and the end of a plain
    // connect request sets it again, with one signal in all.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void VFtpClient::finishTransfer(int code)
{
    const auto result = static_cast<CURLcode>(code);
    // Checked first because the refusal in onWrite() reaches here as a plain write error, whose
    // text would hide the reason.
    if (result != CURLE_OK && m_transfer->bodyTooLarge) {
        fail(
            QStringLiteral("The server's listing is larger than %1 MB").arg(kMaxListingBytes / (1024 * 1024)),
            false);
        return;
    }
    if (result != CURLE_OK) {
        // A refusal carries the server's words; a broken connection curl's own.
        const bool lost = connectionLost(result);
        QString text = m_lastReply;
        // A reply "550 No such folder" is reported as "No such folder". An abort by onRead() uses
        // libcurl's text, because the last reply then belongs to a step that had succeeded.
        if (lost || text.isEmpty() || result == CURLE_ABORTED_BY_CALLBACK) {
            text = QString::fromUtf8(m_transfer->errorBuffer);
            if (text.isEmpty())
                text = QString::fromUtf8(curl_easy_strerror(result));
        }
        fail(text, lost);
        return;
    }
    // The body, and below it the entry path owned by the easy handle, are copied out before
    // m_transfer is reset.
    const QByteArray body = m_transfer->body;
    const Command command = m_current.command;
    if (command == ConnectToHost || command == Login) {
        const char* entry = nullptr;
        if (curl_easy_getinfo(m_transfer->easy, CURLINFO_FTP_ENTRY_PATH, &entry) == CURLE_OK && entry)
            m_entryPath = QString::fromUtf8(entry);
    }
    curl_multi_remove_handle(m_multi, m_transfer->easy);
    m_transfer.reset();
    // For a connect with a queued login the command is Login by now, because flushEvents()
    // replaced m_current at the greeting.
    if (command == ConnectToHost || command == Login)
        setState(command == Login ? LoggedIn : Connected);
    if (command == List) {
        const QList<VFtpEntry> entries = parseFtpListing(body);
        for (const VFtpEntry& entry : entries)
            emit listInfo(entry);
    }
    finishImmediately(m_current);
}

int VFtpClient::onSocket(void*, int fd, int what, void* client, void*)
{
    static_cast<VFtpClient*>(client)->watchSocket(fd, what);
    return 0;
}

int VFtpClient::onTimer(void*, long timeoutMs, void* client)
{
    auto* self = static_cast<VFtpClient*>(client);
    // A negative value means that libcurl wants no timer. Zero also goes through the timer,
    // because libcurl must not be called again from inside this callback.
    if (timeoutMs < 0)
        self->m_timer->stop();
    else
        self->m_timer->start(int(timeoutMs));
    return 0;
}

size_t VFtpClient::onWrite(char* data, size_t size, size_t count, void* client)
{
    auto* self = static_cast<VFtpClient*>(client);
    Transfer& transfer = *self->m_transfer;
    const size_t bytes = size * count;
    // Returning less than was handed over ends the transfer with a write error.
    if (qsizetype(bytes) > kMaxListingBytes - transfer.body.size()) {
        // Marks the cause for finishTransfer(). The chunk is refused whole: with 16777000 of the
        // 16777216 bytes held, 216 still fit and a chunk of 300 is not stored.
        transfer.bodyTooLarge = true;
        return 0;
    }
    transfer.body.append(data, qsizetype(bytes));
    return bytes;
}

size_t VFtpClient::onRead(char* data, size_t size, size_t count, void* client)
{
    auto* self = static_cast<VFtpClient*>(client);
    const qint64 read = self->m_transfer->file->read(data, qint64(size * count));
    // Zero tells libcurl that the file has ended; a read error aborts the upload, which ends as
    // CURLE_ABORTED_BY_CALLBACK.
    return read < 0 ? CURL_READFUNC_ABORT : size_t(read);
}

int VFtpClient::onTransferInfo(void* client, long long, long long, long long, long long uploadNow)
{
    // Only recorded here; flushEvents() emits the signal after libcurl has returned, so no slot
    // runs inside a callback.
    static_cast<VFtpClient*>(client)->m_transfer->progressNow = uploadNow;
    return 0;
}

int VFtpClient::onDebug(void*, int type, char* data, size_t size, void* client)
{
    // For FTP these are the server's control replies. Other kinds are ignored, among them the
    // outgoing commands, which include the password. The data has no terminating zero, hence the
    // explicit size.
    if (type == CURLINFO_HEADER_IN)
        static_cast<VFtpClient*>(client)->readServerLines(QByteArray(data, qsizetype(size)));
    return 0;
}

// Joins reply lines into m_lastReply without their codes. "230-Welcome", "Be nice" and "230 Done"
// become "Welcome", "Be nice" and "Done" on three lines. m_replyLines lasts between calls, so a
// reply may arrive in several pieces.
void VFtpClient::readServerLines(const QByteArray& data)
{
    static const QRegularExpression reply(QStringLiteral(R"(^(\d{3})([ -])(.*)$)"));
    const QList<QByteArray> lines = data.split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        const QRegularExpressionMatch match = reply.match(line);
        if (!match.hasMatch()) {
            if (m_replyLines.size() < kMaxReplyLines)
                m_replyLines.append(line); // the middle of a multi-line reply
            continue;
        }
        if (match.captured(2) == QLatin1String("-")) {
            m_replyLines = {match.captured(3)};
            continue;
        }
        // The last line of a reply: its text, after the lines before it when there were any.
        m_replyLines.append(match.captured(3));
        m_lastReply = m_replyLines.join(QLatin1Char('\n')).trimmed();
        m_replyLines.clear();
        const int code = match.captured(1).toInt();
        // Runs inside a libcurl callback, so it just raises flags for flushEvents(). Once
        // m_greeted is set, a further 220 is not taken for a greeting.
        if (code == 220 && !m_greeted)
            m_sawGreeting = true;
        if (code == 230)
            m_sawLogin = true;
    }
}

void VFtpClient::watchSocket(int fd, int what)
{

    Watch* watch = m_watches.value(fd);
    if (what == CURL_POLL_REMOVE) {
        if (watch) {
            for (QSocketNotifier* notifier : {watch->read, watch->write}) {
                // This can run inside the notifier's own activated signal, by way of drive() and
                // onSocket(), so deletion waits for the event loop. Disabling comes first, because
                // the descriptor may be closed before then.
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            delete watch;
            m_watches.remove(fd);
        }
        return;
    }
    if (!watch) {
        watch = new Watch;
        watch->read = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        watch->write = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        connect(watch->read, &QSocketNotifier::activated, this, [this, fd] { drive(fd, CURL_CSELECT_IN); });
        connect(watch->write, &QSocketNotifier::activated, this, [this, fd] { drive(fd, CURL_CSELECT_OUT); });
        m_watches.insert(fd, watch);
    }
    // libcurl reports the full set of wanted directions each time, so both notifiers are set anew;
    // leaving an unwanted write notifier on would fire it continually.
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

// The one way from the event loop into libcurl's socket interface. flushEvents() has to come
// before collectFinished(): if greeting and result arrive in the same call, the queued login must
// first take over m_current, or the result would be booked to the connect.
void VFtpClient::drive(int fd, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, curl_socket_t(fd), events, &running);
    flushEvents();
    collectFinished();
    // libcurl can leave a transfer with no socket to watch and only a distant timer (a passive
    // reply read in the same call that sent the command): run every transfer again shortly
    // rather than stall until that timer ends it.
    if (m_transfer && m_watches.isEmpty() && !m_kick->isActive())
        m_kick->start(1);
}

void VFtpClient::runAll()
{
    int running = 0;
    // Runs the transfers whether or not a socket was reported ready. The drive() after it delivers
    // the results and starts m_kick again if there is still no socket to watch.
    curl_multi_perform(m_multi, &running);
    drive(CURL_SOCKET_TIMEOUT, 0);
}

void VFtpClient::flushEvents()
{
    if (m_sawGreeting) {
        m_sawGreeting = false;
        m_greeted = true;
        if (m_running && m_current.command == ConnectToHost) {
            setState(Connected);
            // The connection is up: the login queued behind it takes over the running request.
            if (!m_queue.isEmpty() && m_queue.first().command == Login) {
                // With connect as 1 and login as 2, this sends commandFinished(1) and
                // commandStarted(2) while the same request runs on and m_running stays true.
                const int connectId = m_current.id;
                m_current = m_queue.takeFirst();
                emit commandFinished(connectId, false);
                emit commandStarted(m_current.id);
            }
        }
    }
    // Comes after the greeting block because both flags can be up in one pass, and the takeover
    // there is what makes m_current the login.
    if (m_sawLogin) {
        m_sawLogin = false;
        if (m_running && m_current.command == Login)
            setState(LoggedIn);
    }
    // Several progress callbacks between two passes become one signal with the latest total.
    if (m_transfer && m_transfer->progressNow != m_transfer->progressReported) {
        m_transfer->progressReported = m_transfer->progressNow;
        emit dataTransferProgress(m_transfer->progressNow, m_transfer->size);
    }
}

void VFtpClient::collectFinished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE || !m_transfer || message->easy_handle != m_transfer->easy)
            continue;
        // The message is invalid once its handle leaves the multi handle, so the result is read
        // first and the loop ends here. Only one transfer exists at a time, so no other result is
        // waiting.
        finishTransfer(message->data.result);
        return;
    }
}
