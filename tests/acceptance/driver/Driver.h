// Drives the built program as a user does: starts `vistrel` on the test's display (the test
// runs under scripts/with-display) with resource folders, settings and data of its own, sends
// real pointer and key events through the X server, finds widgets, rows, tabs and menu
// entries through the program's read-only test probe, waits on what can be seen within a
// bounded time, and grabs the screen. When a test fails, the screen at the failing check and
// the program's log stay in artifacts/<Suite.Test>/ under the test's build folder.
#pragma once
#include "ProgramProbe.h"
#include "XScreen.h"

#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>

// What identifies a widget: every field given must match (object name, a class it is or
// inherits, its text: a button's or label's text, an edit's contents, a window's title).
struct Find {
    QString name;
    QString className;
    std::optional<QString> text;

    static Find named(const QString& name) { return {name, {}, {}}; }
    static Find ofClass(const QString& className) { return {{}, className, {}}; }
    static Find withText(const QString& className, const QString& text) { return {{}, className, text}; }
    QJsonObject request(const char* op) const;
    QString describe() const;
};

// A widget as the probe reports it; `shown` is the part of `rect` that is not hidden.
struct Shown {
    QString name, className, text, toolTip;
    QRect rect, shown;
    bool enabled = false, checked = false, focus = false;
    QJsonObject json;
};

// A row of an item view, a tab of a tab bar or an entry of a menu.
struct Entry {
    QString text, toolTip;
    QRect rect;
    bool shown = true, selected = false, current = false, enabled = true, checked = false;
    // A tree row's expander (left of its text) and whether it is open.
    QRect expander;
    bool expandable = false, expanded = false;
    int depth = 0;
};

class Driver
{
  public:
    // Bounds for the waits: long enough for a loaded 2-core machine, never reached when
    // things work; the sanitized builds, several times slower, multiply them.
    static constexpr int kTimeFactor = VISTREL_TIME_FACTOR;
    static constexpr int kWaitMs = 30000 * kTimeFactor;
    static constexpr int kRenderWaitMs = 90000 * kTimeFactor;
    // The program's start (its probe and its main window): on a machine busy with as many other
    // programs as it has cores, loading the GL driver and the resources alone took over a minute.
    static constexpr int kStartWaitMs = 150000 * kTimeFactor;

    Driver();
    // Ends the program and every process it started; keeps its log when the test failed.
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // -- before the start
    QString scratchPath(const QString& name) const;
    // "<resources>/Vistrel 5/<name>" (Materials, Environments, Backplates, …), made.
    QString resourceFolder(const QString& name) const;
    // Copies a file of tests/data into the scratch folder (or to the path given).
    QString copyTestData(const QString& name, const QString& to = QString()) const;
    void setEnvironment(const QString& name, const QString& value);

    // -- the program
    // Starts `vistrel -nosplash ARGUMENTS` and waits until its main window shows, placed at
    // the top left of the screen in the size given (the whole screen for an empty size), as a
    // user would make it room.
    bool start(const QStringList& arguments = {}, QSize windowSize = QSize(1600, 1000));
    // The same, leaving the main window where and in the size the program chose itself;
    // `beforeWindow` answers what the program asks before its main window shows (a box about
    // the file it was given).
    bool startInOwnSize(const QStringList& arguments = {}, const std::function<void()>& beforeWindow = {});
    // The main window's place on the screen.
    QRect mainWindowRect();
    // Places the main window at the top left of the screen in that size (the whole screen for
    // an empty size), as a user drags its frame with a window manager.
    bool placeMainWindow(QSize size = QSize(1600, 1000));
    bool isRunning() const;
    // Ends the program at once (SIGKILL), as a crash or a power cut would: nothing of its own
    // runs on the way out.
    void kill();
    // Waits for the program to end by itself; its exit code, or -1 when it did not end.
    int waitForExit(int timeoutMs = kWaitMs);
    QString log() const;
    bool waitForLog(const QString& text, int timeoutMs = kWaitMs) const;
    static QString programPath();
    static QString programFolder();
    static QString testData(const QString& name);

    // -- what the program shows
    QList<Shown> widgets(const Find& find);
    // The first shown match, once there is one.
    std::optional<Shown> widget(const Find& find, int timeoutMs = kWaitMs);
    // The rows' texts in that column (a tree's other columns: a table of values).
    QList<Entry> items(const Find& view, int column = 0);
    // A row of the view with this text, once there is one.
    std::optional<Entry> item(const Find& view, const QString& text, int timeoutMs = kWaitMs);
    QList<Entry> tabs(const Find& bar = {});
    // The entries of a menu bar, menu or tool bar; without a name the open popup menu (or the
    // menu bar when none is open).
    QList<Entry> menuEntries(const Find& owner = {});
    // The main menu bar's entry with this text, once the program lists it (a program busy past
    // one probe's wait, saving under load, answers a later ask).
    std::optional<Entry> menuBarEntry(const QString& text, int timeoutMs = kWaitMs);
    QJsonObject windows();
    // The pointer as the program sees it: "dragging", "accepting", "buttons",
    // "underCursor" (the shape the widget under it shows).
    QJsonObject pointer();
    ProgramProbe& probe() { return programProbe; }

    // -- real input
    XScreen& screen() { return xscreen; }
    bool click(const Find& find, int timeoutMs = kWaitMs);
    bool doubleClick(const Find& find, int timeoutMs = kWaitMs);
    // Clicks the shown, enabled button with this text ("&" and "…"/"..." aside), in a window
    // of that class (or a subclass' name) when one is given.
    bool clickButton(const QString& text, const QString& windowClass = QString(), int timeoutMs = kWaitMs);
    // The same once, without waiting and without a failure when no such button shows (a
    // question only a slow machine makes the program ask).
    bool clickButtonIfShown(const QString& text, const QString& windowClass = QString());
    bool clickItem(const Find& view, const QString& text, int timeoutMs = kWaitMs);
    // Clicks the row with this text until the program shows it selected (a view that lays its
    // rows out again as they arrive may move a row away from a click); the row, once selected.
    std::optional<Entry> selectItem(const Find& view, const QString& text, int timeoutMs = kWaitMs);
    // Opens a tree row with a click on its expander (unless it is open already).
    bool expandItem(const Find& view, const QString& text, int timeoutMs = kWaitMs);
    bool clickTab(const QString& text, const Find& bar = {}, int timeoutMs = kWaitMs);
    // Opens the menu bar's menu and chooses the entry, through submenus: {"File", "Import..."}.
    // "…" and "..." are the same; "&" and shortcut texts are ignored.
    bool chooseMenu(const QStringList& path, int timeoutMs = kWaitMs);
    // Gives the main window the keyboard as a user does: once no modal window or popup menu is
    // open (a click on the main window would only be refused), a click on its menu bar's free
    // end, clicked again until the program shows the main window active.
    bool activateMainWindow(int timeoutMs = kWaitMs);
    // A key (as XScreen::key names it) pressed once the main window has the keyboard.
    bool mainWindowKey(const QString& combination, int timeoutMs = kWaitMs);
    // Answers the file dialog that is open (or opens next): types the path into its file
    // name field and presses Return (again, when a late list of matches took it) until the
    // dialog has taken the answer.
    bool answerFileDialog(const QString& path, int timeoutMs = kWaitMs);
    // A press, a move in steps and a release, waiting for the program to start its drag and,
    // unless `dropAccepted` is false, for the target to accept it before letting go.
    bool drag(QPoint from, QPoint to, bool dropAccepted = true);
    // The same with the target found once the drag is under way (a press can change the
    // layout: a selection shows another panel).
    // `overTarget`, when given, runs once the target accepts, before the release (it may move
    // the pointer; the drag goes back to the target before letting go).
    bool drag(QPoint from, const std::function<std::optional<QPoint>()>& target, bool dropAccepted = true,
              const std::function<void()>& overTarget = {});

    // -- waiting and seeing
    // Polls the condition until it holds or the time is up.
    static bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs);
    QImage grab(const QRect& area = QRect()) const;
    // Keeps a grab of the screen (or of an area) in the test's artifact folder.
    void keepGrab(const QString& name, const QRect& area = QRect()) const;
    QString artifactFolder() const;
    // Writes the failure grab and the log now (called by the failure listener).
    void keepFailure();

  private:
    void makeResourceFolders() const;
    // The shown, enabled button with this text in a window of that class (any, when empty).
    std::optional<Shown> shownButton(const QString& text, const QString& windowClass);
    void closeSuggestionList();
    void keepLog() const;
    void stopProgram();

    QTemporaryDir scratch;
    const QString artifacts;
    QProcessEnvironment environment;
    QProcess program;
    ProgramProbe programProbe;
    XScreen xscreen;
    int failures = 0;
};
