// Keeps a local copy of the online start page, so the welcome panel shows it without waiting
// for the network. The page is loaded, its "[[VERSION n]]" marker compared with the copy on
// disk, and when they differ a new copy (index.html and every img, script and link file the
// page names by a relative path inside its folder) is written beside the old one and swapped
// in when the last download has ended. A failed crawl keeps the old copy. Nothing of the page
// is ever run; links are only fetched and saved.
#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QDateTime;
class QNetworkAccessManager;
class QNetworkReply;
class QSettings;
class QTemporaryDir;
class QTimer;
class VConfigurationContext;

class VWebCrawler : public QObject
{
    Q_OBJECT

  public:
    // Seconds between two crawls started by startIfDue (two days).
    static constexpr qint64 kSyncInterval = 172800;
    static constexpr int kTimeoutMs = 10000;
    static constexpr int kMaxRedirects = 5;
    // The largest page or file taken; a larger one is refused (the reply is held in memory).
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    // A new copy turns the welcome panel on again (in memory) when a configuration is given.
    explicit VWebCrawler(VConfigurationContext* configuration = nullptr, QObject* parent = nullptr);
    ~VWebCrawler() override;

    // Starts mirroring `page` into `folder`; made once per crawler.
    void crawl(const QUrl& page, const QString& folder);
    // Crawls when the settings' "WebCrawlLastSync" is missing, later than `now` (a clock set
    // back, or a bad value: as never synchronised) or at least two days before `now`, and then
    // stores `now` there whatever the outcome. True when a crawl started.
    bool startIfDue(QSettings& settings, const QDateTime& now, const QUrl& page, const QString& folder);

    bool isStarted() const { return started; }
    bool isFinished() const { return done; }
    // What went wrong, one line per failure, in order.
    QStringList errors() const { return failures; }

    // The number of the first "[[VERSION n]]" marker, 0 without one or when n is no int.
    static int pageVersion(const QString& html);
    // The src (else href) of every img, then script, then link element, percent-decoded and
    // trimmed, empty ones left out.
    static QStringList pageLinks(const QString& html);
    // A link the mirror takes: relative, inside the page's folder, no scheme.
    static bool isLocalLink(const QString& link);

  signals:
    // The crawl is over, whatever its outcome.
    void finished();

  public slots:
    void onTimeout();
    void onLoadFinished(bool ok);
    void onDownloadFinished();

  private:
    void savePage(const QString& html);
    bool writeIndex(const QString& html);
    void download(const QUrl& url, const QString& path);
    QUrl linkUrl(const QString& link) const;
    QNetworkReply* get(const QUrl& url);
    void swapIn();
    void fail(const QString& message);
    void finish();

    VConfigurationContext* configuration;
    QNetworkAccessManager* network;
    QTimer* timer;
    QNetworkReply* pageReply = nullptr;
    QUrl pageUrl;
    QString folder;
    std::unique_ptr<QTemporaryDir> staging;
    struct Download {
        QUrl url;
        QString path;
    };
    QHash<QNetworkReply*, Download> downloads;
    QStringList failures;
    bool started = false;
    bool loaded = false;
    bool done = false;
};
