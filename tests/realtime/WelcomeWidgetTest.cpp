// The welcome panel: recent-scene buttons and their thumbnails, the check boxes and buttons of
// both layouts, the compact layout, links handed to the system browser, and the start page
// (built in, or the local copy). The thumbnail loader reads hand-made scene files.
#include "SceneIconLines.h"
#include "VConfigurationContext.h"
#include "VThumbnailLoaderThread.h"
#include "VWelcomeWidget.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using scene_icon_lines::iconLine;
using scene_icon_lines::kOneBluePng;
using scene_icon_lines::kTwoByOnePng;

namespace
{

// Makes the parent folders first, so tests can name files in subfolders that do not exist yet, and
// replaces an existing file. The file is closed when the function returns, so what is read after
// the call is complete. A failed ASSERT_TRUE leaves just this helper: the calling test is marked
// failed but runs on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Receives the links QDesktopServices would hand to the system browser.
class LinkRecorder : public QObject
{
    Q_OBJECT

  public:
    // In order of arrival, so a test can compare the whole list, order included.
    QList<QUrl> opened;

  public slots:
    // Has to stay a slot: QDesktopServices calls it by its name, "open", through the meta-object,
    // which is also why this source includes its own moc output at the end.
    void open(const QUrl& url) { opened << url; }
};

// The local copy's path is static, so it is shared by the panels of all these tests; it is removed
// before and after each test, or a page written by one would replace the built-in page in the
// next. The panels get a pointer to config, so they have to be gone before the fixture is: the
// tests hold them in local variables.
class Welcome : public testing::Test
{
  protected:
    void SetUp() override { QDir(VWelcomeWidget::offlinePath(false)).removeRecursively(); }
    void TearDown() override { QDir(VWelcomeWidget::offlinePath(false)).removeRecursively(); }

    // Recent scenes named 0.bip, 1.bip, ... in the scratch folder, most recent first.
    void recentScenes(int count)
    {
        // Lets one test call this again with another count, as the grid test does.
        config.recentFiles.clear();
        // These are names alone; no files are written for them. A button is expected for a recent
        // scene whether or not its file exists.
        for (int i = 0; i < count; ++i)
            config.recentFiles << QDir::toNativeSeparators(folder.filePath(QStringLiteral("%1.bip").arg(i)));
    }

    // Gives a panel whose thumbnails are settled. Waiting ends the loader's thread, but what it
    // reported to the panel's thread is still queued there, so the posted events are sent as well.
    // The tests fill config.recentFiles before calling this.
    std::unique_ptr<VWelcomeWidget> makePanel()
    {
        auto panel = std::make_unique<VWelcomeWidget>(&config);
        panel->thumbnailLoader()->wait();
        QCoreApplication::sendPostedEvents();
        return panel;
    }

    // Can return several widgets, since both layouts use the same object names. The search covers
    // hidden children too, so the layout not shown at the moment is included.
    template <class T> static QList<T*> named(QWidget& panel, const char* name)
    {
        QList<T*> found;
        for (T* child : panel.findChildren<T*>())
            if (child->objectName() == QLatin1String(name))
                found << child;
        return found;
    }

    // Matches the whole label and, like named(), finds the buttons of the hidden layout as well.
    static QList<QPushButton*> buttonsLabelled(QWidget& panel, const QString& text)
    {
        QList<QPushButton*> found;
        for (QPushButton* button : panel.findChildren<QPushButton*>())
            if (button->text() == text)
                found << button;
        return found;
    }

    // A new folder for each test, as gtest makes a new fixture object per test; it is deleted with
    // its contents at the end.
    QTemporaryDir folder;
    VConfigurationContext config{5, QString()};
};

} // namespace

TEST_F(Welcome, RecentScenesFillAGridOfTwoColumnsUpToSix)
{
    struct Case {
        int recent;
        int buttons;
    };
    // With 9 recent scenes the buttons are those of 0.bip to 5.bip, and 6.bip to 8.bip are left
    // out; with none the map is empty and the inner loop does not run.
    for (const Case test : {Case{9, 6}, Case{1, 1}, Case{0, 0}, Case{3, 3}}) {
        recentScenes(test.recent);
        auto panel = makePanel();
        const QMap<QString, QToolButton*> buttons = panel->recentButtons();
        ASSERT_EQ(buttons.size(), test.buttons) << test.recent;
        // Most recent first, left to right, top to bottom.
        const int rows[] = {0, 0, 1, 1, 2, 2};
        // Read together with rows: button i is at row i / 2, column i % 2, so 3.bip is expected at
        // row 1, column 1.
        const int columns[] = {0, 1, 0, 1, 0, 1};
        for (int i = 0; i < test.buttons; ++i) {
            // The map is looked up with forward slashes although recentFiles holds native
            // separators; the tool tip below is the native form.
            const QString path = folder.filePath(QStringLiteral("%1.bip").arg(i));
            QToolButton* button = buttons.value(path);
            ASSERT_TRUE(button) << path.toStdString();
            EXPECT_EQ(button->toolTip(), QDir::toNativeSeparators(path));
            EXPECT_EQ(button->size(), QSize(90, 90));
            auto* grid = button->parentWidget()->findChild<QGridLayout*>();
            ASSERT_TRUE(grid);
            // If the button is not in the grid, indexOf() gives -1 and getItemPosition() leaves
            // these values alone, so the -1 makes the checks below fail.
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(grid->indexOf(button), &row, &column, &rowSpan, &columnSpan);
            EXPECT_EQ(row, rows[i]) << i;
            EXPECT_EQ(column, columns[i]) << i;
        }
    }
}

TEST_F(Welcome, ALongNameIsElidedAndThePathIsTheToolTip)
{
    const QString longPath = folder.filePath("a rather long name for a scene of a car.bip");
    const QString shortPath = folder.filePath("car.bip");
    config.recentFiles = {longPath, shortPath};
    auto panel = makePanel();
    QToolButton* longButton = panel->recentButtons().value(longPath);
    QToolButton* shortButton = panel->recentButtons().value(shortPath);
    ASSERT_TRUE(longButton && shortButton);
    const QString shown = longButton->text();
    // U+2026 is the ellipsis character that Qt puts where it cuts a text.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without the ellipsis the rest must be the start of the file name, which shows that the cut
    // is at the right end.
    EXPECT_TRUE(QFileInfo(longPath).fileName().startsWith(shown.chopped(1)));
    EXPECT_LE(longButton->fontMetrics().horizontalAdvance(shown), 82);
    // Checks the test's own premise: if the font were so narrow that the whole name fitted into 82
    // pixels, there would be nothing to elide.
    EXPECT_GT(longButton->fontMetrics().horizontalAdvance(QFileInfo(longPath).fileName()), 82);
    EXPECT_EQ(shortButton->text(), "car.bip");
    EXPECT_EQ(longButton->toolTip(), QDir::toNativeSeparators(longPath));
}

TEST_F(Welcome, ARecentButtonClosesThePanelAndAsksForItsScene)
{
    recentScenes(2);
    auto panel = makePanel();
    // The panel must be visible first, or the check at the end that it is hidden would hold
    // without any click.
    panel->show();
    QSignalSpy open(panel.get(), &VWelcomeWidget::openBIP);
    // The second scene, not the first, so a panel that asked for the most recent scene whichever
    // button was clicked would fail.
    const QString path = folder.filePath("1.bip");
    QTest::mouseClick(panel->recentButtons().value(path), Qt::LeftButton);
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.first().first().toString(), QDir::toNativeSeparators(path));
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(Welcome, BothLayoutsOfferTheButtonsAndTheShowAtStartUpBox)
{
    auto panel = makePanel();
    const QList<QCheckBox*> checks = named<QCheckBox>(*panel, "WelcomeWidgetShowCheck");
    ASSERT_EQ(checks.size(), 2);
    // Each box is clicked off, on and off again. The last click leaves the first box unchecked and
    // the setting false; the second round sets the setting back to true and expects the second box
    // still to be checked.
    for (QCheckBox* check : checks) {
        config.showWelcomeWindow = true;
        EXPECT_TRUE(check->isChecked());
        check->click();
        EXPECT_FALSE(config.showWelcomeWindow);
        check->click();
        EXPECT_TRUE(config.showWelcomeWindow);
        check->click();
    }
    // Pairs a label with the signal its buttons must emit, as a member pointer, so one loop serves
    // both.
    struct Case {
        const char* text;
        void (VWelcomeWidget::*signal)();
    };
    for (const Case test : {Case{"Open Scene", &VWelcomeWidget::openClicked},
                            Case{"Import Model", &VWelcomeWidget::importClicked}}) {
        QSignalSpy spy(panel.get(), test.signal);
        const QList<QPushButton*> buttons = buttonsLabelled(*panel, test.text);
        ASSERT_EQ(buttons.size(), 2) << test.text;
        // click() works on a button that is not visible, so the panel need not be shown and both
        // layouts are tried: one signal from each button makes two.
        for (QPushButton* button : buttons)
            button->click();
        EXPECT_EQ(spy.count(), 2) << test.text;
    }
}

TEST_F(Welcome, TheCompactLayoutKeepsTheRecentScenesAndTheButtons)
{
    recentScenes(4);
    auto panel = makePanel();
    panel->show();
    panel->adjustGeometry();
    // Taken after adjustGeometry(), so that it is the settled size; it is compared with the saved
    // size and with the size after returning to the full layout.
    const QSize full = panel->size();
    const QList<QCheckBox*> checks = named<QCheckBox>(*panel, "WelcomeWidgetShowCheck");
    ASSERT_EQ(checks.size(), 2);
    // The value of a default QSize, which is invalid: no size has been saved yet.
    EXPECT_EQ(panel->savedSize(), QSize(-1, -1));

    panel->setCompact(true);
    // The panel's size change is queued, so width() would still be the old one without these two
    // calls.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isCompact());
    EXPECT_EQ(panel->savedSize(), full);
    EXPECT_FALSE(panel->webView()->isVisible());
    // Relies on the order in which the boxes are found: the first belongs to the full layout, the
    // second to the compact one.
    EXPECT_FALSE(checks[0]->isVisible());
    EXPECT_TRUE(checks[1]->isVisible());
    EXPECT_TRUE(panel->recentButtons().first()->isVisible());
    // Without the 400-pixel page the panel is narrower than before.
    EXPECT_LE(panel->width(), full.width() - 400);

    // Asking for compact twice must not save again, or the compact size would replace the full
    // one.
    panel->setCompact(true);
    EXPECT_EQ(panel->savedSize(), full);
    panel->setCompact(false);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(panel->isCompact());
    EXPECT_TRUE(panel->webView()->isVisible());
    EXPECT_TRUE(checks[0]->isVisible());
    EXPECT_FALSE(checks[1]->isVisible());
    EXPECT_EQ(panel->size(), full);
}

TEST_F(Welcome, OnlyWebLinksGoToTheSystemBrowser)
{
    LinkRecorder recorder;
    // Handlers are set even for the schemes that must be refused, so a link wrongly passed on is
    // recorded here instead of starting a real program.
    const QStringList schemes = {"http", "https", "file", "ftp", "javascript", "mailto"};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    auto panel = makePanel();
    const QList<QUrl> links = {QUrl("https://www.vistrel.com/a.html"),
                               QUrl("http://example.com/b"),
                               QUrl("file:///etc/passwd"),
                               QUrl("ftp://example.com/x"),
                               QUrl("javascript:alert(1)"),
                               QUrl("mailto:someone@example.com"),
                               QUrl("index2.html")};
    // Emitting the browser's signal stands for a click on a link. The last link is relative and
    // has no scheme at all.
    for (const QUrl& link : links)
        emit panel->webView()->anchorClicked(link);
    // The handlers belong to the whole process and would outlive the recorder, which is a local
    // object.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    // Equality of the lists checks three things: both web links arrive, in order, and none of the
    // other five does.
    EXPECT_EQ(recorder.opened, (QList<QUrl>{links[0], links[1]}));
}

TEST_F(Welcome, TheLocalCopyReplacesTheBuiltInPage)
{
    auto panel = makePanel();
    // Without a copy: a small page linking to the online one.
    EXPECT_TRUE(panel->webView()->toHtml().contains("https://www.vistrel.com/startup/vistrel5/index.html"));
    EXPECT_FALSE(panel->webView()->toPlainText().contains("Mirrored news"));

    const QString page = VWelcomeWidget::offlinePath(true);
    EXPECT_TRUE(page.endsWith("/startup/offline/index.html"));
    EXPECT_EQ(QFileInfo(page).absolutePath(), VWelcomeWidget::offlinePath(false));
    writeFile(page, "<html><body><p>Mirrored news 1</p><img src=\"pic.png\"></body></html>");
    panel->loadLocal();
    EXPECT_TRUE(panel->webView()->toPlainText().contains("Mirrored news 1"));

    // A newer copy written later is read again.
    writeFile(page, "<html><body><p>Mirrored news 2</p></body></html>");
    // The address is the same as before, and QTextBrowser keeps its document when given the source
    // it already shows, so setting the source again would not be enough.
    panel->loadLocal();
    EXPECT_TRUE(panel->webView()->toPlainText().contains("Mirrored news 2"));

    // A panel made while a copy exists shows it at once.
    auto second = makePanel();
    EXPECT_TRUE(second->webView()->toPlainText().contains("Mirrored news 2"));
}

// A relative link of the mirrored page shows the mirrored file in the panel (from a page in a
// subfolder too); links leaving the mirror or naming nothing there change nothing, and none
// reaches the system's handlers.
TEST_F(Welcome, RelativeLinksOfTheMirroredPageShowTheMirroredFile)
{
    LinkRecorder recorder;
    // Pages of the mirror are local files, so a link wrongly handed to the system would come with
    // the "file" scheme.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    const QString mirror = VWelcomeWidget::offlinePath(false);
    writeFile(mirror + "/index.html",
              "<html><body><p>Front page</p><a href=\"news/more.html\">more</a></body></html>");
    writeFile(mirror + "/news/more.html", "<html><body><p>More news</p></body></html>");
    writeFile(mirror + "/news/older.html", "<html><body><p>Older news</p></body></html>");
    writeFile(folder.filePath("outside.html"), "<html><body><p>Outside</p></body></html>");
    auto panel = makePanel();
    QTextBrowser* browser = panel->webView();
    ASSERT_TRUE(browser->toPlainText().contains("Front page"));

    struct Step {
        const char* link;
        const char* shows;
    };
    // The order matters, as each link starts from the page the step before left. "older.html" is
    // found because news/more.html is shown by then: it becomes news/older.html, while beside the
    // front page there is no such file. The last three must leave "Older news" in place.
    const Step steps[] = {
        {"news/more.html", "More news"},   {"older.html", "Older news"}, // beside the page now shown
        {"../outside.html", "Older news"}, {"missing.html", "Older news"}, {"/etc/hostname", "Older news"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.link);
        emit browser->anchorClicked(QUrl(QString::fromLatin1(step.link)));
        EXPECT_TRUE(browser->toPlainText().contains(step.shows)) << browser->toPlainText().toStdString();
    }
    QDesktopServices::unsetUrlHandler("file");
    EXPECT_TRUE(recorder.opened.isEmpty());
    QDir(mirror).removeRecursively();
}

TEST_F(Welcome, ThumbnailsFromTheSceneFilesBecomeTheButtonIcons)
{
    const QString withIcon = folder.filePath("icon.bip");
    // The icon is on the second line, within the ten lines the loader looks at.
    writeFile(withIcon, "//---tarvik:tsk: 5\n" + iconLine(kTwoByOnePng) + "// made by hand\n");
    const QString missing = folder.filePath("missing.bip");
    config.recentFiles = {withIcon, missing};
    auto panel = makePanel();

    // 2 x 1 scaled into 80 x 70 keeping the aspect: 80 x 40, left half green, right half red.
    const QImage icon = panel->recentButtons().value(withIcon)->icon().pixmap(QSize(80, 70)).toImage();
    // The width allows a factor of 80 / 2 = 40 and the height 70 / 1 = 70; the smaller one counts,
    // giving 80 x 40.
    EXPECT_EQ(icon.size(), QSize(80, 40));
    // Columns 10 and 70 are well away from the border between the two source pixels at column 40,
    // where scaling may blend the colours.
    EXPECT_EQ(icon.pixel(10, 20), qRgb(10, 200, 30));
    EXPECT_EQ(icon.pixel(70, 20), qRgb(250, 0, 5));
    const QImage placeholder = panel->recentButtons().value(missing)->icon().pixmap(QSize(80, 70)).toImage();
    // A scene without a thumbnail still gets an icon of the full 80 x 70, transparent at its
    // middle.
    EXPECT_EQ(placeholder.size(), QSize(80, 70));
    EXPECT_EQ(qAlpha(placeholder.pixel(40, 35)), 0);
}

TEST(ThumbnailLoader, EveryIconLineOfTheFirstTenLinesIsReported)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        QByteArray text;
        std::vector<QSize> images;
    };
    // Nine filler lines put what follows on line ten; one more "x" line in the "eleventh line"
    // case pushes the icon just past the limit.
    const QByteArray nine = QByteArray("x\n").repeated(9);
    const Case cases[] = {
        {"first line", iconLine(kTwoByOnePng) + "\n", {{2, 1}}},
        {"tenth line", nine + iconLine(kOneBluePng) + "\n", {{1, 1}}},
        {"eleventh line", nine + "x\n" + iconLine(kOneBluePng) + "\n", {}},
        {"two icons", iconLine(kTwoByOnePng) + "\n" + iconLine(kOneBluePng) + "\n", {{2, 1}, {1, 1}}},
        {"comment tail", iconLine(kOneBluePng) + "//a comment\n", {{1, 1}}},
        {"no marker", "icon bX" + kOneBluePng + "\n", {}},
        {"no icon", "image {\n}\n", {}},
    };
    QStringList paths;
    // The case names serve as file names too, so they have to differ from each other.
    for (const Case& test : cases) {
        paths << folder.filePath(test.name);
        writeFile(paths.last(), test.text);
    }
    // Put between "tenth line" and "eleventh line": a file that cannot be opened must not keep the
    // loader from the files after it.
    paths.insert(2, folder.filePath("missing"));

    VThumbnailLoaderThread loader(paths);
    std::mutex lock;
    std::vector<std::pair<QString, QSize>> loaded;
    // The direct connection runs the lambda on the loader's thread. The loader object itself
    // belongs to the test's thread, which is blocked in wait(), so queued calls would not have
    // arrived by the time the list is compared.
    QObject::connect(
        &loader, &VThumbnailLoaderThread::thumbnailLoaded, &loader,
        [&](const QString& path, const QImage& image) {
            std::lock_guard guard(lock);
            loaded.emplace_back(QFileInfo(path).fileName(), image.size());
        },
        Qt::DirectConnection);
    loader.start();
    ASSERT_TRUE(loader.wait(QDeadlineTimer(30000)));

    // Files in the order of paths, then icons in the order of their lines: five entries, two of
    // them from "two icons". The cases without images and the missing file add nothing.
    std::vector<std::pair<QString, QSize>> expected;
    for (const Case& test : cases)
        for (const QSize& size : test.images)
            expected.emplace_back(QString::fromLatin1(test.name), size);
    EXPECT_EQ(loaded, expected);
}

// The request is made while the first file is being read, with one more icon in that file and
// another in the second. Without it the count would be 3, so 1 shows that both the next line and
// the next file are skipped.
TEST(ThumbnailLoader, AnInterruptionEndsTheLoaderBeforeTheNextLine)
{
    QTemporaryDir folder;
    const QString first = folder.filePath("first.bip");
    writeFile(first, iconLine(kTwoByOnePng) + "\n" + iconLine(kOneBluePng) + "\n");
    const QString second = folder.filePath("second.bip");
    writeFile(second, iconLine(kOneBluePng) + "\n");

    VThumbnailLoaderThread loader({first, second});
    // Atomic because it is raised on the loader's thread and read on the test's.
    std::atomic<int> loaded = 0;
    // The first image asks the loader to stop, on the loader's own thread.
    QObject::connect(
        &loader, &VThumbnailLoaderThread::thumbnailLoaded, &loader,
        [&] {
            ++loaded;
            // This merely sets a flag that the loader has to look at itself. Thanks to the direct
            // connection it is set before the emit returns, so before the loader can go on to
            // another line.
            loader.requestInterruption();
        },
        Qt::DirectConnection);
    loader.start();
    ASSERT_TRUE(loader.wait(QDeadlineTimer(30000)));
    EXPECT_EQ(loaded, 1);
}

#include "WelcomeWidgetTest.moc"
