/*
 * Checks that the log window mirrors the log. Entries enter through VLogContext, and the tests
 * read back the list's rows, the clipboard, the saved file and the stored geometry. An application
 * with scratch folders is started before the first test and stopped after the last, because
 * widgets, clipboard and settings need one. Each test clears the settings and registers a fresh
 * log with the shared VContext before it makes a window. All entries carry the same fixed time,
 * which gives every row the prefix (21:05:09).
 */
#include "ScratchHomeApplication.h"
#include "VContext.h"
#include "VLogContext.h"
#include "VLogWindow.h"
#include "VPromptService.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace
{

// The application object, with the user's data and settings folders in a scratch folder.
class WindowEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application.start(); }
    void TearDown() override { application.stop(); }

  private:
    ScratchHomeApplication application{"vistrel_log_window_test"};
};

// Runs during static initialization, before the tests start; GoogleTest takes ownership of the
// environment and deletes it. The variable exists to make the call happen.
const auto* registered = testing::AddGlobalTestEnvironment(new WindowEnvironment);

// Keeps the messages in place of showing them, so that no box waits for a user. It takes effect
// while a VPromptServiceGuard holds it.
class RecordingPrompts : public VPromptService
{
  public:
    void showMessage(const Message& message, QWidget*) override { messages.push_back(message); }
    Button ask(const Question&, QWidget*) override { return Ok; }
    std::optional<QString> askText(const TextRequest&, QWidget*) override { return std::nullopt; }
    std::vector<Message> messages;
};

QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

class LogWindow : public testing::Test
{
  protected:
    LogWindow()
    {
        // Without this, the geometry stored by an earlier test's window would change the size of
        // the next one.
        QSettings().clear();
        log = std::make_unique<VLogContext>(VContext::instance());
        VContext::instance()->setLog(log.get());
    }
    // The destructor's body runs before the members are destroyed, so the context lets go of the
    // log while it still exists.
    ~LogWindow() override { VContext::instance()->setLog(nullptr); }

    // The tests keep the window in a local variable, so it is destroyed before the fixture's log.
    std::unique_ptr<VLogWindow> makeWindow()
    {
        return std::make_unique<VLogWindow>(VContext::instance(), nullptr);
    }
    void add(const QString& text, int level) { log->log(text, level, time); }

    const QDateTime time{QDate(2026, 12, 12), QTime(21, 5, 9)};
    std::unique_ptr<VLogContext> log;
};

} // namespace

TEST_F(LogWindow, ShowsEntriesFromTheThresholdUpInTheirColours)
{
    log->setThreshold(2);
    add("info", 1);
    add("warning", 2);
    auto window = makeWindow();
    EXPECT_EQ(itemTexts(window->list()), QStringList{"(21:05:09) warning"});
    add("fatal", 4);
    add("more info", 1);
    EXPECT_EQ(itemTexts(window->list()), (QStringList{"(21:05:09) warning", "(21:05:09) fatal"}));

    // Lowering the threshold lists the held-back entries again, at their place in the order of
    // logging.
    log->setThreshold(1);
    EXPECT_EQ(itemTexts(window->list()), (QStringList{"(21:05:09) info", "(21:05:09) warning",
                                                      "(21:05:09) fatal", "(21:05:09) more info"}));

    struct Case {
        int row;
        QColor background, text;
    };
    // Rows 0, 1 and 2 hold the levels 1, 2 and 4.
    for (const Case& c :
         {Case{0, Qt::white, Qt::black}, Case{1, Qt::yellow, Qt::black}, Case{2, Qt::black, Qt::red}}) {
        const QListWidgetItem* item = window->list()->item(c.row);
        EXPECT_EQ(item->background().color(), c.background) << c.row;
        EXPECT_EQ(item->foreground().color(), c.text) << c.row;
    }
}

TEST_F(LogWindow, HoldsNoMoreLinesThanTheHistory)
{
    log->setHistoryThreshold(3);
    auto window = makeWindow();
    for (const char* text : {"e1", "e2", "e3", "e4"})
        add(text, 1);
    EXPECT_EQ(itemTexts(window->list()), (QStringList{"(21:05:09) e2", "(21:05:09) e3", "(21:05:09) e4"}));

    // A lower history empties the list until new entries come.
    log->setHistoryThreshold(2);
    EXPECT_EQ(window->list()->count(), 0);
    add("e5", 1);
    EXPECT_EQ(itemTexts(window->list()), QStringList{"(21:05:09) e5"});
}

TEST_F(LogWindow, CopiesTheSelectionOrElseTheLastScreenful)
{
    auto window = makeWindow();
    QGuiApplication::clipboard()->setText("untouched");
    window->onCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");

    for (int i = 0; i < 100; ++i)
        add(QString::number(i), 1);
    // Counts 15 pixels to a row: a height of 600 would give 40 lines, the entries 60 to 99. The
    // two assertions keep the first index within the 100 entries.
    const int lines = window->list()->height() / 15;
    ASSERT_GT(lines, 0);
    ASSERT_LT(lines, 100);
    window->onCopy();
    QString expected;
    for (int i = 100 - lines; i < 100; ++i)
        expected += QStringLiteral("(21:05:09) %1\n").arg(i);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    window->list()->item(2)->setSelected(true);
    window->list()->item(5)->setSelected(true);
    window->onCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "(21:05:09) 2\n(21:05:09) 5\n");
}

TEST_F(LogWindow, SavesTheListUnderThreeHeaderLines)
{
    add("first", 1);
    add("second", 3);
    auto window = makeWindow();
    QTemporaryDir folder;
    const QString path = folder.filePath("log.txt");
    window->setSaveFileChooser([&] { return path; });
    window->onSave();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n');
    // Three header lines and two entries; the final line break adds the empty string at the end of
    // the expected list.
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("Vistrel 5.0.80 Log File - ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(" OS: ")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QString(50, '='));
    EXPECT_EQ(lines.mid(3), (QStringList{"(21:05:09) first", "(21:05:09) second", ""}));

    // A file that cannot be written is reported; a cancelled choice does nothing.
    RecordingPrompts prompts;
    VPromptServiceGuard guard(&prompts);
    // The path of an existing folder cannot be opened as a file for writing, which makes the
    // failure certain.
    window->setSaveFileChooser([&] { return folder.path(); });
    window->onSave();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].title, "Vistrel");
    EXPECT_EQ(prompts.messages[0].text, QStringLiteral("Could not write log to file %1.").arg(folder.path()));
    window->setSaveFileChooser([] { return QString(); });
    window->onSave();
    EXPECT_EQ(prompts.messages.size(), 1u);
}

TEST_F(LogWindow, GeometryIsKeptBetweenWindows)
{
    {
        auto window = makeWindow();
        // 310 x 700, unless the layout needs more.
        EXPECT_EQ(window->size(), QSize(310, 700).expandedTo(window->minimumSize()));
        // The size has to survive the end of this scope, where the window is destroyed.
        window->resize(QSize(600, 520).expandedTo(window->minimumSize()));
    }
    EXPECT_FALSE(QSettings().value("VLogWindow.geometry").toByteArray().isEmpty());
    auto window = makeWindow();
    EXPECT_EQ(window->size(), QSize(600, 520).expandedTo(window->minimumSize()));
    // Guards the check above: a minimum size of 600 x 700 or more would make both sizes equal and
    // prove nothing.
    EXPECT_NE(window->size(), QSize(310, 700).expandedTo(window->minimumSize()));
}

TEST_F(LogWindow, TheLogShowsTheWindowAndTheBoxFollowsTheLog)
{
    auto window = makeWindow();
    EXPECT_FALSE(window->isVisible());
    add("fatal", 4);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->showCriticalBox()->isChecked());

    window->showCriticalBox()->setChecked(true);
    EXPECT_TRUE(log->showCritical());
    // hideWindow is a signal of the log, emitted here in place of the log itself.
    emit log->hideWindow();
    EXPECT_FALSE(window->isVisible());
    add("critical", 3);
    EXPECT_TRUE(window->isVisible());
}
