/*
 * Mirrors one web page and the files it names into a folder, step by step on Qt's event loop.
 * crawl requests the page and arms a timer; onLoadFinished or onTimeout ends that phase. savePage
 * then compares versions, fills a staging folder and starts one download per local link. Replies
 * leave the downloads hash as they end, and the one that empties it calls swapIn and finish. The
 * flags started, loaded and done keep a phase from running twice, and the failures met on the way
 * are gathered by fail.
 */
#include "VWebCrawler.h"

#include "VConfigurationContext.h"
#include "VFileHelpers.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace
{

const char* const kLastSyncKey = "WebCrawlLastSync";
const char* const kIndexName = "index.html";
// Set on a reply refused for its size.
const char* const kTooLargeProperty = "vistrelTooLarge";

// A reply without an HTTP status reads as 0 here and so counts as failed, even with no network
// error.
bool isSuccess(const QNetworkReply* reply)
{
    if (reply->property(kTooLargeProperty).toBool())
        return false;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
}

// What a reply's failure is called in messages: its size, the network error, else the HTTP
// status.
QString failureText(const QNetworkReply* reply)
{
    // Asked first, because the abort in get also leaves a network error, whose text would hide the
    // real cause.
    if (reply->property(kTooLargeProperty).toBool())
        return QStringLiteral("larger than %1 MB").arg(VWebCrawler::kMaxBytes / (1024 * 1024));
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    return QStringLiteral("HTTP status %1")
        .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
}

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == '-' || c == '_' || c == ':';
}

// A small scanner over the page's tags: names, attributes with quoted or bare values. The text
// of script and style elements is passed over, and so are comments.
class TagScanner
{
  public:
    struct Tag {
        QString name;
        QHash<QString, QString> attributes;
    };

    explicit TagScanner(const QString& html) : text(html) {}

    bool next(Tag& tag)
    {
        while ((at = text.indexOf('<', at)) >= 0) {
            if (text.mid(at, 4) == QLatin1String("<!--")) {
                const qsizetype end = text.indexOf(QLatin1String("-->"), at + 4);
                at = end < 0 ? text.size() : end + 3;
                continue;
            }
            // Steps past the '<', so that after a failed readTag, as on "</p>" or "a < b", the
            // search goes on behind it.
            ++at;
            if (!readTag(tag))
                continue;
            if (tag.name == "script" || tag.name == "style") {
                // Script and style text may hold '<' signs that start no tag, so the scan resumes
                // at the closing tag. The opening tag itself is still returned with its
                // attributes.
                const qsizetype end = text.indexOf("</" + tag.name, at, Qt::CaseInsensitive);
                at = end < 0 ? text.size() : end;
            }
            return true;
        }
        at = text.size();
        return false;
    }

  private:
    bool readTag(Tag& tag)
    {
        const qsizetype start = at;
        while (at < text.size() && isNameCharacter(text[at]))
            ++at;
        if (at == start || !text[start].isLetter())
            return false;
        tag.name = text.mid(start, at - start).toLower();
        tag.attributes.clear();
        while (at < text.size() && text[at] != '>') {
            if (text[at].isSpace() || text[at] == '/') {
                ++at;
                continue;
            }
            readAttribute(tag);
        }
        ++at;
        return true;
    }

    void readAttribute(Tag& tag)
    {
        const qsizetype start = at;
        while (at < text.size() && !text[at].isSpace() && text[at] != '=' && text[at] != '>' &&
               text[at] != '/')
            ++at;
        if (at == start) {
            // A stray '=' with no name before it is stepped over; otherwise the loop in readTag
            // would stay on it for ever.
            ++at;
            return;
        }
        const QString name = text.mid(start, at - start).toLower();
        skipSpaces();
        QString value;
        if (at < text.size() && text[at] == '=') {
            ++at;
            skipSpaces();
            value = readValue();
        }
        // The first of two attributes with the same name wins, as in browsers.
        if (!tag.attributes.contains(name))
            tag.attributes.insert(name, value);
    }

    QString readValue()
    {
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const QChar quote = text[at];
            const qsizetype end = text.indexOf(quote, at + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            const QString value = text.mid(at + 1, stop - at - 1);
            at = end < 0 ? text.size() : end + 1;
            return value;
        }
        const qsizetype start = at;
        // Unlike an attribute name, a bare value may hold '/', so src=img/a.png stays whole.
        while (at < text.size() && !text[at].isSpace() && text[at] != '>')
            ++at;
        return text.mid(start, at - start);
    }

    void skipSpaces()
    {
        while (at < text.size() && text[at].isSpace())
            ++at;
    }

    // A reference, so the string given to the constructor must outlive the scanner.
    const QString& text;
    qsizetype at = 0;
};

} // namespace

VWebCrawler::VWebCrawler(VConfigurationContext* config, QObject* parent)
    : QObject(parent), configuration(config), network(new QNetworkAccessManager(this)),
      timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &VWebCrawler::onTimeout);
}

// The members are destroyed before QObject deletes its children, so the connections are cut here,
// while the slots could still use them.
VWebCrawler::~VWebCrawler()
{
    // Replies are children of the network manager; their signals must not reach a half-gone crawler.
    network->disconnect(this);
    for (QNetworkReply* reply : network->findChildren<QNetworkReply*>())
        reply->disconnect(this);
}

int VWebCrawler::pageVersion(const QString& html)
{
    static const QRegularExpression marker(QStringLiteral("\\[\\[VERSION\\s*([\\d]+)\\]\\]"));
    const QRegularExpressionMatch match = marker.match(html);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    // "[[VERSION 12]]" gives 12; 9999999999 does not fit an int, leaves ok false and gives 0.
    const int version = match.captured(1).toInt(&ok);
    return ok && version >= 0 ? version : 0;
}

QStringList VWebCrawler::pageLinks(const QString& html)
{
    const QStringList kinds = {"img", "script", "link"};
    QList<QStringList> byKind(kinds.size());
    TagScanner scanner(html);
    TagScanner::Tag tag;
    while (scanner.next(tag)) {
        const qsizetype kind = kinds.indexOf(tag.name);
        if (kind < 0)
            continue;
        const auto src = tag.attributes.constFind("src");
        const QString raw = src != tag.attributes.constEnd() ? *src : tag.attributes.value("href");
        // Decoded before isLocalLink judges it, so "%2e%2e/x" is seen as "../x".
        const QString link = QUrl::fromPercentEncoding(raw.toUtf8()).trimmed();
        if (!link.isEmpty())
            byKind[kind] << link;
    }
    QStringList links;
    for (const QStringList& some : byKind)
        links << some;
    return links;
}

// The scheme pattern also catches a drive such as "C:\x". Only a whole ".." segment is refused:
// "a/../b.png" fails, while "a..b/c.png" passes. The link must already be percent-decoded.
bool VWebCrawler::isLocalLink(const QString& link)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (link.isEmpty() || link.startsWith('/') || link.startsWith('\\') || link.contains(QChar(0)) ||
        scheme.match(link).hasMatch())
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    return !link.split(separators).contains(QLatin1String(".."));
}

bool VWebCrawler::startIfDue(QSettings& settings, const QDateTime& now, const QUrl& page,
                             const QString& mirror)
{
    const QDateTime last = settings.value(kLastSyncKey).toDateTime();
    // At 172799 seconds since the last crawl nothing starts; at exactly 172800 one does.
    if (last.isValid() && last <= now && last.secsTo(now) < kSyncInterval)
        return false;
    qDebug() << "Saving startup page to disk:" << page.toString();
    crawl(page, mirror);
    settings.setValue(kLastSyncKey, now);
    return true;
}

QNetworkReply* VWebCrawler::get(const QUrl& url)
{
    QNetworkRequest request(url);
    // The version check needs the server's present page, so no cached answer is taken.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Same scheme, host and port only (so never from https to http), and a bounded chain.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Ends a transfer that stalls; the timer armed in crawl limits the page load as a whole.
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network->get(request);
    // A reply is read whole into memory: one that announces or brings more than the bound is
    // stopped (its finished() follows with the failure).
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, and then only the received count can pass
        // the bound. The mark is set before abort, since abort emits finished and the handlers
        // must already see it.
        if ((received > kMaxBytes || total > kMaxBytes) && !reply->property(kTooLargeProperty).toBool()) {
            reply->setProperty(kTooLargeProperty, true);
            reply->abort();
        }
    });
    return reply;
}

void VWebCrawler::crawl(const QUrl& page, const QString& mirror)
{
    if (started)
        return;
    started = true;
    pageUrl = page;
    // cleanPath drops a trailing slash, so "x/offline/" gives "x/offline" and the names built from
    // it, such as "x/offline.old", lie beside the folder and not in it.
    folder = QDir::cleanPath(mirror);
    pageReply = get(page);
    connect(pageReply, &QNetworkReply::finished, this, [this] { onLoadFinished(isSuccess(pageReply)); });
    timer->start(kTimeoutMs);
}

void VWebCrawler::onTimeout()
{
    if (loaded || done)
        return;
    if (pageReply) {
        // Disconnected before abort, whose finished signal would otherwise run onLoadFinished for
        // a load already given up.
        pageReply->disconnect(this);
        pageReply->abort();
        pageReply->deleteLater();
        pageReply = nullptr;
    }
    fail(QStringLiteral("Aborted web crawl due to timeout"));
    finish();
}

void VWebCrawler::onLoadFinished(bool ok)
{
    timer->stop();
    QNetworkReply* reply = pageReply;
    pageReply = nullptr;
    if (!reply || done)
        return;
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    if (!ok) {
        fail(QStringLiteral("Could not load the start page %1: %2")
                 .arg(pageUrl.toString(), failureText(reply)));
        finish();
        return;
    }
    loaded = true;
    savePage(QString::fromUtf8(reply->readAll()));
}

void VWebCrawler::savePage(const QString& html)
{
    const int remote = pageVersion(html);
    qDebug() << "remote version:" << remote;
    QFile local(folder + '/' + kIndexName);
    if (local.open(QIODevice::ReadOnly)) {
        const int localVersion = pageVersion(QString::fromUtf8(local.readAll()));
        qDebug() << "local version:" << localVersion;
        // Any difference counts, not just a higher number: a remote 4 replaces a local 5. Two
        // pages without a marker are both 0 and count as equal, but a missing local file always
        // leads to a new copy.
        if (localVersion == remote) {
            finish();
            return;
        }
    }
    if (configuration)
        configuration->set(&VConfigurationContext::showWelcomeWindow, true);
    if (!writeIndex(html)) {
        finish();
        return;
    }
    for (const QString& link : pageLinks(html)) {
        if (isLocalLink(link))
            download(linkUrl(link), staging->path() + '/' + link);
        else
            qDebug() << "Not mirrored:" << link;
    }
    // Replies finish through the event loop, not inside the loop above, so an empty hash here
    // means that no link was taken.
    if (downloads.isEmpty()) {
        swapIn();
        finish();
    }
}

bool VWebCrawler::writeIndex(const QString& html)
{
    // The new copy is made in a fresh folder beside the old one, on the same file system.
    const QFileInfo target(folder);
    if (!QDir().mkpath(target.absolutePath())) {
        fail(QStringLiteral("Could not create the folder \"%1\"").arg(target.absolutePath()));
        return false;
    }
    staging = std::make_unique<QTemporaryDir>(target.absoluteFilePath() + ".new-XXXXXX");
    if (!staging->isValid()) {
        fail(QStringLiteral("Could not write to \"%1\"").arg(target.absolutePath()));
        staging.reset();
        return false;
    }
    QFile index(staging->path() + '/' + kIndexName);
    // flush brings out a write error, such as a full disk, while it can still be reported.
    // Resetting staging removes the half-made folder.
    if (!index.open(QIODevice::WriteOnly) || index.write(html.toUtf8()) < 0 || !index.flush()) {
        fail(QStringLiteral("Could not write to \"%1\"").arg(index.fileName()));
        staging.reset();
        return false;
    }
    return true;
}

// Replaces the last segment of the page's path: for "/startup/index.html" the link "img/a.png"
// gives "/startup/img/a.png". DecodedMode takes the link literally, because pageLinks has already
// decoded it.
QUrl VWebCrawler::linkUrl(const QString& link) const
{
    QString path = pageUrl.path();
    if (path.endsWith('/'))
        path.chop(1);
    else if (path.contains('/'))
        path.truncate(path.lastIndexOf('/'));
    QUrl url = pageUrl;
    url.setQuery(QString());
    url.setFragment(QString());
    url.setPath(path + '/' + link, QUrl::DecodedMode);
    return url;
}

void VWebCrawler::download(const QUrl& url, const QString& path)
{
    QNetworkReply* reply = get(url);
    downloads.insert(reply, Download{url, path});
    connect(reply, &QNetworkReply::finished, this, &VWebCrawler::onDownloadFinished);
}

void VWebCrawler::onDownloadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply || !downloads.contains(reply))
        return;
    // Taken out before anything else, so that the hash is empty exactly when the last reply is
    // handled. The copy keeps the address and path for the messages.
    const Download job = downloads.take(reply);
    const QString& path = job.path;
    reply->deleteLater();
    if (!isSuccess(reply)) {
        fail(QStringLiteral("Could not download %1: %2").arg(job.url.toString(), failureText(reply)));
    } else {
        QFile file(path);
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
            file.write(reply->readAll()) < 0 || !file.flush())
            fail(QStringLiteral("Could not write to \"%1\"").arg(path));
    }
    if (downloads.isEmpty()) {
        swapIn();
        finish();
    }
}

// Moves the present copy to ".old", then the staging folder to the final name, and deletes ".old"
// last. A leftover ".old" is removed first, as it would block the first rename. If the second
// rename fails, the former copy is moved back.
void VWebCrawler::swapIn()
{
    if (!staging)
        return;
    const QString fresh = staging->path();
    const QString old = folder + ".old";
    removeDirectory(old);
    const bool hadCopy = QFileInfo::exists(folder);
    if (hadCopy && !QDir().rename(folder, old)) {
        fail(QStringLiteral("Could not replace the start page copy in \"%1\"").arg(folder));
        return;
    }
    if (!QDir().rename(fresh, folder)) {
        fail(QStringLiteral("Could not replace the start page copy in \"%1\"").arg(folder));
        if (hadCopy)
            QDir().rename(old, folder);
        return;
    }
    // The folder now lives under its final name, so the temporary object must give up its cleanup
    // before it is destroyed.
    staging->setAutoRemove(false);
    staging.reset();
    if (hadCopy)
        removeDirectory(old);
}

void VWebCrawler::fail(const QString& message)
{
    qWarning().noquote() << message;
    failures << message;
}

// Emits the signal once at most; done is set first, so a receiver that asks isFinished gets true.
void VWebCrawler::finish()
{
    if (done)
        return;
    done = true;
    timer->stop();
    emit finished();
}
