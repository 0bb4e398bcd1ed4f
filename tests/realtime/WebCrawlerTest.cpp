// The start page's local copy against an HTTP peer on 127.0.0.1: version markers, what is
// fetched and where it is saved, links that are refused, redirects, failures that keep the old
// copy, the time-out, and the two-day rule of starting a crawl.
#include "HttpPeer.h"
#include "VConfigurationContext.h"
#include "VWebCrawler.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace
{

// Drives VWebCrawler with pages whose routes a test sets on a local HTTP peer, and judges a crawl
// by what it leaves behind. The page parsing and link rules are static functions, tested from
// tables without the network. Tests on the WebCrawl fixture set the peer's routes and any old copy
// first, then crawl, then compare three results: the files on disk as a map of path to bytes, the
// set of paths the peer was asked for, and the crawler's error list. The page sits two folders
// deep on the peer, so that a link can climb out of its folder and still name a path the peer
// could serve.
const QByteArray kPagePath = "/startup/v5/index.html";
const QString kTimeoutMessage = QStringLiteral("Aborted web crawl due to timeout");

// QFile::open makes no folders, so the parents are made first. ASSERT_TRUE needs a function
// returning void, and a failure leaves this helper but not the test that called it. The file
// closes on return, so its bytes are on disk before a crawl starts.
void writeSiteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every file under the folder, by its path relative to it, with its bytes.
std::map<QString, QByteArray> filesUnder(const QString& folder)
{
    // A map compares by content whatever order the iterator gives. Hidden files are included so
    // that a leftover dot file would make a comparison fail; a folder that does not exist gives an
    // empty map.
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files[QDir(folder).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

// GoogleTest builds a new fixture for each test, so no route, request or file carries over from
// one test to the next. The mirror folder itself is not made here: a test without an old copy
// starts with none.
class WebCrawl : public testing::Test
{
  protected:
    // Two levels below the scratch folder, so that a test can also look beside and above the copy
    // for stray files.
    QString mirror() const { return scratch.filePath("startup/offline"); }

    // Crawls the peer's page into the mirror and waits for the end.
    void crawlToEnd(VWebCrawler& crawler)
    {
        // The spy must exist before the crawl starts. wait() returns true for a signal that
        // arrives while it waits, so this relies on crawl() returning before the end is announced.
        QSignalSpy finished(&crawler, &VWebCrawler::finished);
        crawler.crawl(peer.url(kPagePath), mirror());
        ASSERT_TRUE(finished.wait(8000));
        // One more turn of the event loop, so that a second finished signal still queued would be
        // counted below.
        QTest::qWait(0);
        EXPECT_EQ(finished.count(), 1);
    }

    // Distinct paths: the network stack may send a request again on a connection the peer closed.
    QSet<QByteArray> requestedPaths() const
    {
        return QSet<QByteArray>(peer.requests.begin(), peer.requests.end());
    }

    // Version 12, plus a picture that the tests' newer pages do not name: old.png tells a replaced
    // copy, where it is gone, from a kept or merged one.
    void keepOldCopy()
    {
        writeSiteFile(mirror() + "/index.html", "<p>[[VERSION 12]]</p>");
        writeSiteFile(mirror() + "/old.png", "old picture");
    }

    QTemporaryDir scratch;
    HttpPeer peer;
    VConfigurationContext config{5, QString()};
};

} // namespace

// The marker is matched in capitals with two brackets, and white space before the number is
// optional. Anything else counts as version 0, including a negative number and 99999999999, which
// is beyond the 2147483647 a 32-bit int holds.
TEST(WebCrawlerPage, TheVersionIsTheFirstMarkersNumber)
{
    struct Case {
        const char* html;
        int version;
    };
    const Case cases[] = {
        {"<p>[[VERSION 13]]</p>", 13},
        {"[[VERSION  12]]", 12},
        {"[[VERSION12]]", 12},
        {"[[VERSION \n\t 7]] and [[VERSION 8]]", 7},
        {"[[version 3]]", 0},
        {"[[VERSION -3]]", 0},
        {"[[VERSION 99999999999]]", 0},
        {"[VERSION 4]", 0},
        {"", 0},
    };
    for (const Case& test : cases)
        EXPECT_EQ(VWebCrawler::pageVersion(QString::fromUtf8(test.html)), test.version) << test.html;
}

// The order is by kind of element, not by place in the page: style.css stands first in the text
// but fifth in the list. Markup inside a script or a comment gives no links, nor does the anchor,
// and a blank src is dropped.
TEST(WebCrawlerPage, LinksComeFromImgThenScriptThenLinkElements)
{
    const QString html = QStringLiteral(
        "<html><head><LINK rel=stylesheet href='style.css'><script src=\"js/app.js\">"
        "document.write('<img src=\"written.png\">');</script></head>"
        "<body><!-- <img src=\"commented.png\"> --><a href=\"page2.html\">next</a>"
        "<img alt=\"x\" src=my%20pic.png><img href=\"h.png\" src=\"s.png\"><img src=\"  \">"
        "<img\nsrc='multi\nline'><script></script><link href=\" icon%2Epng \"/></body></html>");
    // Links come back trimmed and percent-decoded, so " icon%2Epng " gives icon.png. A line break
    // inside a value stays.
    EXPECT_EQ(VWebCrawler::pageLinks(html),
              (QStringList{"my pic.png", "s.png", "multi\nline", "js/app.js", "style.css", "icon.png"}));
}

// The check works on the link's text alone. Two dots inside a name pass, as in x..y.png, but as a
// path step they do not: img\..\x.png is refused although it would end up inside the folder. An
// absolute address is refused even when it names the peer's own host.
TEST(WebCrawlerPage, OnlyRelativeLinksInsideThePagesFolderAreTaken)
{
    struct Case {
        const char* link;
        bool local;
    };
    const Case cases[] = {
        {"a.png", true},
        {"img/b c.png", true},
        {"./c.png", true},
        {"x..y.png", true},
        {"../x.png", false},
        {"img/../../x.png", false},
        {"img\\..\\x.png", false},
        {"..", false},
        {"/x.png", false},
        {"//other.example/x.png", false},
        {"\\x.png", false},
        {"http://other.example/x.png", false},
        {"https://127.0.0.1/x.png", false},
        {"file:///etc/passwd", false},
        {"C:x.png", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(VWebCrawler::isLocalLink(QString::fromUtf8(test.link)), test.local) << test.link;
}

TEST_F(WebCrawl, ANewerPageReplacesTheCopyWithEveryFileItNames)
{
    // The last four pictures must be refused, each for its own reason: a step up, a path from the
    // root, a step up hidden by percent-encoding (%2e%2e/y.png decodes to ../y.png), and a full
    // address. The anchor to b.html is no part of the page's own files.
    const QByteArray page = "<html><head><link rel=\"stylesheet\" href=\"style.css\">"
                            "<script src=\"js/app.js\"></script></head><body>[[VERSION 13]]"
                            "<img src=\"a.png\"><img src=\"my%20pic.png\"><img src=\"../x.png\">"
                            "<img src=\"/x.png\"><img src=\"%2e%2e/y.png\"><img src=\"http://localhost:" +
                            QByteArray::number(peer.port()) +
                            "/z.png\"><a href=\"b.html\">b</a></body></html>";
    peer.serve(kPagePath, page);
    peer.serve("/startup/v5/style.css", "p { color: red }");
    peer.serve("/startup/v5/js/app.js", "var x = 1;");
    peer.serve("/startup/v5/a.png", "A");
    peer.serve("/startup/v5/my%20pic.png", "my picture");
    // These paths do have answers, so a wrong fetch would succeed and show up among the requests,
    // instead of passing unnoticed as a failed download.
    for (const char* path : {"/startup/x.png", "/x.png", "/startup/y.png", "/z.png", "/startup/v5/b.html"})
        peer.serve(path, "must not be fetched");
    keepOldCopy();
    // Set to false so that the check at the end proves the crawl turned it on.
    config.showWelcomeWindow = false;

    VWebCrawler crawler(&config);
    crawlToEnd(crawler);

    // The page is saved byte for byte, its links not rewritten. The picture asked for as
    // my%20pic.png is saved under its decoded name, and old.png is gone.
    const std::map<QString, QByteArray> expected = {{"index.html", page},
                                                    {"style.css", "p { color: red }"},
                                                    {"js/app.js", "var x = 1;"},
                                                    {"a.png", "A"},
                                                    {"my pic.png", "my picture"}};
    EXPECT_EQ(filesUnder(mirror()), expected);
    // Nothing beside the copy either: no staging folder left, nothing written above it.
    EXPECT_EQ(
        QDir(scratch.filePath("startup")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{"offline"});
    // Counting from the top of the scratch folder finds files written anywhere outside the mirror:
    // the five in the copy must be all there are.
    EXPECT_EQ(filesUnder(scratch.path()).size(), expected.size());
    EXPECT_EQ(requestedPaths(),
              (QSet<QByteArray>{"/startup/v5/a.png", "/startup/v5/index.html", "/startup/v5/js/app.js",
                                "/startup/v5/my%20pic.png", "/startup/v5/style.css"}));
    // A refused link is skipped silently; it does not count as an error.
    EXPECT_TRUE(crawler.errors().isEmpty()) << crawler.errors().join('\n').toStdString();
    EXPECT_TRUE(config.showWelcomeWindow);
}

// The saved page has two spaces in its marker and the served one has one. The versions are equal
// but the bytes differ, so even a rewrite of index.html alone would show.
TEST_F(WebCrawl, EqualVersionsWriteNothing)
{
    peer.serve(kPagePath, "<p>[[VERSION 12]]</p><img src=\"a.png\">");
    peer.serve("/startup/v5/a.png", "A");
    writeSiteFile(mirror() + "/index.html", "<p>[[VERSION  12]]</p>");
    writeSiteFile(mirror() + "/old.png", "old picture");
    const auto before = filesUnder(mirror());

    VWebCrawler crawler(&config);
    crawlToEnd(crawler);

    EXPECT_EQ(filesUnder(mirror()), before);
    // The page alone decides: a.png could be served, but is not asked for once the versions agree.
    EXPECT_EQ(requestedPaths(), QSet<QByteArray>{kPagePath});
    EXPECT_TRUE(crawler.errors().isEmpty());
}

TEST_F(WebCrawl, APageThatFailsToLoadKeepsTheOldCopy)
{
    // A second peer has its own port and so is another origin. It offers a newer page, so
    // following the redirect would replace the copy.
    HttpPeer other;
    other.serve(kPagePath, "<p>[[VERSION 13]]</p>");
    struct Case {
        const char* name;
        std::function<void()> routes;
        // Distinct paths the peer should see, the page's own included.
        int requests;
    };
    const Case cases[] = {
        {"not found", [this] { peer.serve(kPagePath, "gone", 404); }, 1},
        {"redirect to another origin", [&] { peer.redirect(kPagePath, other.url(kPagePath).toEncoded()); },
         1},
        {"six redirects",
         [this] {
             // The chain runs from the page over /r1 to /r6. Five hops are followed, so the page
             // and /r1 to /r5 make six requests, and the good page at /r6 stays out of reach.
             peer.redirect(kPagePath, "/r1");
             for (int hop = 1; hop < 6; ++hop)
                 peer.redirect("/r" + QByteArray::number(hop), "/r" + QByteArray::number(hop + 1));
             peer.serve("/r6", "<p>[[VERSION 13]]</p>");
         },
         6},
    };
    for (const Case& test : cases) {
        peer.requests.clear();
        keepOldCopy();
        const auto before = filesUnder(mirror());
        test.routes();
        VWebCrawler crawler(&config);
        crawlToEnd(crawler);
        EXPECT_EQ(filesUnder(mirror()), before) << test.name;
        const QSet<QByteArray> paths = requestedPaths();
        EXPECT_EQ(paths.size(), test.requests) << test.name;
        EXPECT_FALSE(paths.contains("/r6")) << test.name;
        ASSERT_EQ(crawler.errors().size(), 1) << test.name;
        EXPECT_TRUE(crawler.errors().first().startsWith("Could not load the start page")) << test.name;
        // The failure must be reported for its own reason, not by the time-out running out.
        EXPECT_NE(crawler.errors().first(), kTimeoutMessage) << test.name;
    }
    EXPECT_TRUE(other.requests.isEmpty());
}

// A failed download does not undo the crawl: the page and three.png are saved, while six.png and
// lost.png, which has no route, give one error each. The last hop to /t3 is a full address on the
// same origin and is followed.
TEST_F(WebCrawl, RedirectedDownloadsKeepTheirNameAndStopAfterFiveHops)
{
    peer.serve(kPagePath, "[[VERSION 2]]<img src=\"three.png\"><img src=\"six.png\"><img src=\"lost.png\">");
    // three.png: three hops to the picture; six.png: six hops, one more than followed.
    peer.redirect("/startup/v5/three.png", "/t1");
    peer.redirect("/t1", "/t2");
    peer.redirect("/t2", "http://127.0.0.1:" + QByteArray::number(peer.port()) + "/t3");
    peer.serve("/t3", "three");
    peer.redirect("/startup/v5/six.png", "/s1");
    for (int hop = 1; hop < 6; ++hop)
        peer.redirect("/s" + QByteArray::number(hop), "/s" + QByteArray::number(hop + 1));
    peer.serve("/s6", "six");

    VWebCrawler crawler(&config);
    crawlToEnd(crawler);

    auto files = filesUnder(mirror());
    EXPECT_EQ(files.erase("index.html"), 1u);
    // The file takes the name the page gave it, three.png, not that of the address the redirects
    // ended at.
    EXPECT_EQ(files, (std::map<QString, QByteArray>{{"three.png", "three"}}));
    EXPECT_TRUE(peer.requests.contains("/s5"));
    EXPECT_FALSE(peer.requests.contains("/s6"));
    const QStringList errors = crawler.errors();
    ASSERT_EQ(errors.size(), 2) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.filter("six.png").size() == 1 && errors.filter("lost.png").size() == 1)
        << errors.join('\n').toStdString();
    for (const QString& error : errors)
        EXPECT_TRUE(error.startsWith("Could not download")) << error.toStdString();
}

TEST_F(WebCrawl, ASilentPeerEndsInTheTimeOut)
{
    peer.silence(kPagePath);
    keepOldCopy();
    const auto before = filesUnder(mirror());
    VWebCrawler crawler(&config);
    QSignalSpy finished(&crawler, &VWebCrawler::finished);
    crawler.crawl(peer.url(kPagePath), mirror());
    // Waits until the request has reached the peer, so that the time-out strikes a crawl in
    // progress.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !peer.requests.isEmpty(); }, 8000));

    // Called directly, which spares the test the real waiting time. The count is checked with no
    // event loop turn between, so finished must be sent from within the call.
    crawler.onTimeout();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(crawler.errors(), QStringList{kTimeoutMessage});
    // A second time-out after the end must change nothing, and the event loop turn lets any late
    // answer of the aborted request arrive before the count is checked again.
    crawler.onTimeout();
    QTest::qWait(0);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(filesUnder(mirror()), before);
}

// Does not use crawlToEnd, which always writes to the fixture's mirror.
TEST_F(WebCrawl, AFolderThatCannotBeWrittenGivesItsMessageAndFinishes)
{
    peer.serve(kPagePath, "[[VERSION 3]]<img src=\"a.png\">");
    peer.serve("/startup/v5/a.png", "A");
    // The mirror's parent is a plain file: no folder can be made there, whoever runs the test.
    writeSiteFile(scratch.filePath("blocked"), "a file");
    const QString folder = scratch.filePath("blocked/offline");
    VWebCrawler crawler(&config);
    QSignalSpy finished(&crawler, &VWebCrawler::finished);
    crawler.crawl(peer.url(kPagePath), folder);
    ASSERT_TRUE(finished.wait(8000));
    ASSERT_EQ(crawler.errors().size(), 1);
    EXPECT_TRUE(crawler.errors().first().contains(scratch.filePath("blocked")))
        << crawler.errors().first().toStdString();
    // The picture is not requested, so the crawl gives up on the folder before it starts any
    // download.
    EXPECT_EQ(requestedPaths(), QSet<QByteArray>{kPagePath});
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A last crawl later than now (the clock was set back, or the value is bad) counts as none:
// the copy would otherwise never be renewed until that day came.
TEST_F(WebCrawl, ACrawlStartsTwoDaysAfterTheLastOne)
{
    // The time is passed in, so the result does not depend on the machine's clock.
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0, 0));
    struct Case {
        const char* name;
        std::optional<qint64> secondsAgo; // none: never synchronised
        bool starts;
    };
    // Two days are 2 * 86400 = 172800 seconds and the bound itself counts as due: 172799 is one
    // second short. Negative values put the last crawl after now.
    const Case cases[] = {
        {"never", std::nullopt, true},        {"47:59:59 ago", 172799, false},
        {"48 hours ago", 172800, true},       {"an hour ago", 3600, false},
        {"a year ago", 365 * 86400, true},    {"a second ahead", -1, true},
        {"a year ahead", -365 * 86400, true},
    };
    for (const Case& test : cases) {
        // A settings file for each case, so that the time one case stores is not read by the next.
        QSettings settings(scratch.filePath(QStringLiteral("%1.ini").arg(test.name)), QSettings::IniFormat);
        const QDateTime last = now.addSecs(-test.secondsAgo.value_or(0));
        if (test.secondsAgo)
            settings.setValue("WebCrawlLastSync", last);
        peer.serve(kPagePath, "[[VERSION 0]]");
        VWebCrawler crawler(&config);
        EXPECT_EQ(crawler.startIfDue(settings, now, peer.url(kPagePath), mirror()), test.starts) << test.name;
        EXPECT_EQ(crawler.isStarted(), test.starts) << test.name;
        // A crawl that starts stores now at once, before its outcome is known, which also replaces
        // a time in the future. One that is not due leaves the stored time alone.
        EXPECT_EQ(settings.value("WebCrawlLastSync").toDateTime(), test.starts ? now : last) << test.name;
    }
}

// Pages and files are read whole into memory: more than 16 MB is refused with its reason, and
// the old copy stays (a refused page) or the file is left out (a refused download).
TEST_F(WebCrawl, PagesAndFilesLargerThanTheBoundAreRefused)
{
    // One byte over the bound, so big.png is refused by the smallest possible margin.
    const QByteArray tooLarge(VWebCrawler::kMaxBytes + 1, 'x');
    keepOldCopy();
    const auto before = filesUnder(mirror());
    // Version 13 is newer than the copy's 12, so it is the size alone that keeps the old copy.
    peer.serve(kPagePath, "[[VERSION 13]]" + tooLarge);
    {
        VWebCrawler crawler(&config);
        crawlToEnd(crawler);
        EXPECT_EQ(filesUnder(mirror()), before);
        ASSERT_EQ(crawler.errors().size(), 1);
        EXPECT_TRUE(crawler.errors().first().startsWith("Could not load the start page"));
        EXPECT_TRUE(crawler.errors().first().endsWith("larger than 16 MB"))
            << crawler.errors().first().toStdString();
    }

    const QByteArray page = "[[VERSION 14]]<img src=\"big.png\"><img src=\"small.png\">";
    peer.serve(kPagePath, page);
    peer.serve("/startup/v5/big.png", tooLarge);
    peer.serve("/startup/v5/small.png", "small");
    VWebCrawler crawler(&config);
    crawlToEnd(crawler);
    // The old copy is replaced although big.png failed: old.png is gone, and the refused picture
    // leaves no partial file.
    EXPECT_EQ(filesUnder(mirror()),
              (std::map<QString, QByteArray>{{"index.html", page}, {"small.png", "small"}}));
    ASSERT_EQ(crawler.errors().size(), 1);
    EXPECT_TRUE(crawler.errors().first().startsWith("Could not download"));
    EXPECT_TRUE(crawler.errors().first().contains("big.png"));
    EXPECT_TRUE(crawler.errors().first().endsWith("larger than 16 MB"))
        << crawler.errors().first().toStdString();
}
