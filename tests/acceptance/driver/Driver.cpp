/*
 * Acts on a running program as a user at the screen does, for GoogleTest acceptance tests. The
 * program's test probe is asked in JSON which widgets, rows, tabs, menus and windows there are,
 * and the rectangles in its answers tell the X screen object where to click, drag and type. The
 * probe is connected while the program starts, so a start comes before any question or input, and
 * environment changes come before the start. The program reacts late, so actions poll through
 * waitUntil against a deadline instead of trusting one look. Home, settings, probe and log live in
 * a scratch folder, while pictures and logs of failed tests go to an artifact folder named after
 * the test.
 */
#include "Driver.h"

#include "FailureKeeper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

namespace
{

// Between two looks at the program; the waits themselves are bounded by their callers.
constexpr int kPollMs = 25;
// A click the program has not taken yet reads as "not selected". Another click on the row so
// soon would be a double-click, which opens the row in many views (a part's material, a
// library entry): a row is clicked again only after much longer than a double-click's time.
constexpr int kClickAgainMs = 2000;
// A drag starts after the pointer moved this far with the button held (Qt's default is 10).
constexpr int kDragStartDistance = 30;
constexpr int kDragSteps = 12;

// The four numbers are x, y, width and height: [10, 20, 300, 40] covers x from 10 to 309. A
// missing value or an array of another length gives a null rectangle, whose isEmpty()
// mainWindowRect's callers read as "no window yet".
QRect rectOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}

// Menu texts as a user reads them: no mnemonic, no shortcut, one kind of ellipsis.
QString readable(QString text)
{
    // Every ampersand goes, a doubled one that shows as a real "&" too. Comparisons pass both
    // texts through here, so "A && B" in the program and "A & B" in a test still match.
    text.remove(QLatin1Char('&'));
    // Qt menus put the shortcut after a tab: "&Save As…\tCtrl+S" ends up as "Save As...".
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.replace(QChar(0x2026), QLatin1String("..."));
    return text.trimmed();
}

Entry entryOf(const QJsonObject& json)
{
    Entry entry;
    entry.text = json.value(QLatin1String("text")).toString();
    entry.toolTip = json.value(QLatin1String("toolTip")).toString();
    entry.rect = rectOf(json.value(QLatin1String("rect")));
    // shown and enabled count as true when the answer leaves them out; the other flags count as
    // false. In widgets() a missing "enabled" reads as false instead.
    entry.shown = json.value(QLatin1String("shown")).toBool(true);
    entry.selected = json.value(QLatin1String("selected")).toBool();
    entry.current = json.value(QLatin1String("current")).toBool();
    entry.enabled = json.value(QLatin1String("enabled")).toBool(true);
    entry.checked = json.value(QLatin1String("checked")).toBool();
    entry.depth = json.value(QLatin1String("depth")).toInt();
    entry.expander = rectOf(json.value(QLatin1String("expander")));
    entry.expandable = json.value(QLatin1String("expandable")).toBool();
    entry.expanded = json.value(QLatin1String("expanded")).toBool();
    return entry;
}

// An answer without the key gives an empty list, not an error, so a polling caller simply looks
// again.
QList<Entry> entriesOf(const QJsonObject& answer, const char* key)
{
    QList<Entry> entries;
    for (const QJsonValue& value : answer.value(QLatin1String(key)).toArray())
        entries << entryOf(value.toObject());
    return entries;
}

QString testName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Both names go into one arg() call: chained calls would take a "%2" inside the first name for
    // a place marker.
    return info ? QStringLiteral("%1.%2").arg(QLatin1String(info->test_suite_name()),
                                              QLatin1String(info->name()))
                : QStringLiteral("outside-a-test");
}

// Named when the driver is made: the failure listener runs while GoogleTest holds the lock
// that asking for the current test would take.
QString artifactRoot(const QString& test)
{
    // A variable that is set but empty counts as unset.
    const QString root = qEnvironmentVariableIsEmpty("VISTREL_ARTIFACTS")
                             ? QDir::current().filePath(QStringLiteral("artifacts"))
                             : qEnvironmentVariable("VISTREL_ARTIFACTS");
    // A parameterized test's name holds slashes, as in "Set/Suite.Case/0"; they become nested
    // folders, which is why the writers use mkpath.
    return QDir(root).filePath(test);
}

} // namespace

// Only the criteria that are set are sent. A Find of "fileNameEdit" and "QLineEdit" without a text
// asks for "widgets" becomes an object with op, name and class, and no text key.
QJsonObject Find::request(const char* op) const
{
    QJsonObject json{{QLatin1String("op"), QLatin1String(op)}};
    if (!name.isEmpty())
        json.insert(QLatin1String("name"), name);
    if (!className.isEmpty())
        json.insert(QLatin1String("class"), className);
    // The optional is tested for being set, not for being filled: a search for an empty text is
    // sent, and differs from a search that does not care about the text.
    if (text)
        json.insert(QLatin1String("text"), *text);
    return json;
}

// For failure messages: the same criteria as in request(), as in: named "fileNameEdit" of class
// QLineEdit.
QString Find::describe() const
{
    QStringList parts;
    if (!name.isEmpty())
        parts << QStringLiteral("named \"%1\"").arg(name);
    if (!className.isEmpty())
        parts << QStringLiteral("of class %1").arg(className);
    if (text)
        parts << QStringLiteral("with text \"%1\"").arg(*text);
    return parts.isEmpty() ? QStringLiteral("any widget") : parts.join(QLatin1Char(' '));
}

// The artifact folder is fixed here from the current test's name, so a driver has to be made while
// its test is running; otherwise its artifacts go under "outside-a-test".
Driver::Driver()
    : scratch(QDir::temp().filePath(QStringLiteral("vistrel-acceptance-XXXXXX"))),
      artifacts(artifactRoot(testName()))
{
    FailureKeeper::watch(this);
    // Pictures and logs from an earlier run of this test would otherwise pass for this run's.
    QDir(artifactFolder()).removeRecursively();
    // This is a copy for the child process; the inserts below leave the test's own environment
    // alone.
    environment = QProcessEnvironment::systemEnvironment();
    // Everything the program reads or writes of the user's stays in the scratch folder.
    const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                           {"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_DATA_HOME", "data"},
                                                           {"XDG_CACHE_HOME", "cache"},
                                                           {"XDG_RUNTIME_DIR", "runtime"},
                                                           {"VISTREL5", "resources"}};
    for (const auto& [variable, folder] : folders) {
        QDir().mkpath(scratchPath(QLatin1String(folder)));
        environment.insert(QLatin1String(variable), scratchPath(QLatin1String(folder)));
    }
    // The XDG rules ask for a runtime folder that only its owner can enter, and Qt checks these
    // permissions.
    QFile::setPermissions(scratchPath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Input goes in through XTest and the main window is placed as an X window, so the program has
    // to run on Qt's X11 platform even where another one is the default.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // startInOwnSize connects to this same path; the two must stay equal.
    environment.insert(QStringLiteral("VISTREL_TEST_PROBE"), scratchPath(QStringLiteral("probe")));
    makeResourceFolders();
}

Driver::~Driver()
{
    // The picture has to be taken before stopProgram, while the program's windows are still on the
    // screen. HasFailure covers failures that did not end the test as well.
    if (::testing::Test::HasFailure()) {
        keepGrab(QStringLiteral("end.png"));
        keepLog();
    }
    stopProgram();
    // The keeper must not hold on to a driver that is gone.
    FailureKeeper::watch(nullptr);
}

// resourceFolder is called for its side effect, the making of the folder; the returned path is not
// needed here.
void Driver::makeResourceFolders() const
{
    for (const char* folder : {"Renderings", "Scenes", "Animations", "Favorites", "Backplates", "Textures",
                               "Environments", "Materials", "Colors", "MaterialTemplates"})
        resourceFolder(QLatin1String(folder));
}

QString Driver::scratchPath(const QString& name) const
{
    return scratch.filePath(name);
}

QString Driver::resourceFolder(const QString& name) const
{
    // "resources" is the folder the constructor hands to the program as VISTREL5; renaming one
    // without the other would separate the test's files from the program's.
    const QString folder = scratchPath(QStringLiteral("resources/Vistrel 5/") + name);
    QDir().mkpath(folder);
    return folder;
}

// Without a target the copy lands directly in the scratch folder under its bare file name:
// "models/cube.obj" becomes "cube.obj" there. Two sources with the same file name therefore need
// targets of their own.
QString Driver::copyTestData(const QString& name, const QString& to) const
{
    const QString target = to.isEmpty() ? scratchPath(QFileInfo(name).fileName()) : to;
    QDir().mkpath(QFileInfo(target).absolutePath());
    // QFile::copy does not replace an existing file, so an earlier copy has to go first.
    QFile::remove(target);
    QFile::copy(testData(name), target);
    // QFile::copy carries the permissions over. From a read-only source tree the copy would be
    // read-only too, and the program could not save over it.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

// Takes effect at the next start; a program already running keeps the environment it was given. It
// can also replace the values set by the constructor.
void Driver::setEnvironment(const QString& name, const QString& value)
{
    environment.insert(name, value);
}

QString Driver::programPath()
{
    return QStringLiteral(VISTREL_PROGRAM);
}

QString Driver::programFolder()
{
    return QFileInfo(programPath()).absolutePath();
}

QString Driver::testData(const QString& name)
{
    // The macro must expand to a plain string literal, since the "/" is joined to it at compile
    // time.
    return QStringLiteral(VISTREL_TEST_DATA "/") + name;
}

// The window is placed only if the program came up. An empty size stands for the whole screen.
bool Driver::start(const QStringList& arguments, QSize windowSize)
{
    return startInOwnSize(arguments) && placeMainWindow(windowSize);
}

bool Driver::startInOwnSize(const QStringList& arguments, const std::function<void()>& beforeWindow)
{
    if (!xscreen.isOpen()) {
        ADD_FAILURE() << "no X display with the XTest extension: run through scripts/with-display";
        return false;
    }
    // Whatever an earlier start left at this path goes, so that the connect below waits for the
    // program started now.
    QFile::remove(scratchPath(QStringLiteral("probe")));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(scratch.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    // With the channels merged, error output lands in the log too. Append keeps the output of
    // earlier starts by the same driver, so after a restart waitForLog can be satisfied by an old
    // line.
    program.setStandardOutputFile(scratchPath(QStringLiteral("program.log")), QIODevice::Append);
    // A group of its own, so that ending the test ends the importers, slaves and renders the
    // program started too.
    program.setChildProcessModifier([] { ::setsid(); });
    program.start(programPath(), QStringList{QStringLiteral("-nosplash")} + arguments);
    if (!program.waitForStarted(kWaitMs)) {
        ADD_FAILURE() << "the program did not start: " << program.errorString().toStdString();
        return false;
    }
    // The process being started says nothing about the probe being ready, so this has a
    // longer-named wait of its own, kStartWaitMs, apart from the kWaitMs above.
    if (!programProbe.connect(scratchPath(QStringLiteral("probe")), kStartWaitMs)) {
        ADD_FAILURE() << "the program's test probe did not answer";
        return false;
    }
    // The probe answers by now but the main window has not been waited for: this is where a caller
    // can deal with a dialog that holds the window back.
    if (beforeWindow)
        beforeWindow();
    const bool shown = waitUntil([this] { return !mainWindowRect().isEmpty(); }, kStartWaitMs);
    EXPECT_TRUE(shown) << "the main window did not show";
    return shown;
}

// Works in two rounds: first the X window is found and asked to move, then the probe is polled
// until the program itself reports the wanted rectangle. Sending the request alone does not prove
// that the window went there.
bool Driver::placeMainWindow(QSize size)
{
    const QRect wanted(QPoint(0, 0), size.isEmpty() ? xscreen.size() : size);
    // The window may still be changing its size (a scene just opened sizes it to the scene's
    // view): the X window is looked for again at its place of the moment.
    QRect placedFrom;
    const bool found = waitUntil(
        [&] {
            const QRect current = mainWindowRect();
            if (current == wanted || xscreen.placeWindow(current, wanted)) {
                placedFrom = current;
                return true;
            }
            return false;
        },
        kStartWaitMs);
    if (!found) {
        ADD_FAILURE() << "the main window's X window was not found";
        return false;
    }
    // On a busy machine the program may size itself to the scene's view after the window was
    // placed: it is placed again from wherever it went.
    const bool placed = waitUntil(
        [&] {
            const QRect current = mainWindowRect();
            if (current == wanted)
                return true;
            // While the window still stands at placedFrom, the last request is merely pending and
            // is not repeated. Placed from 800x600 and then seen at 1024x700, it has moved by
            // itself, so it is asked again from there.
            if (current != placedFrom && xscreen.placeWindow(current, wanted))
                placedFrom = current;
            return false;
        },
        kStartWaitMs);
    EXPECT_TRUE(placed) << "the main window did not take its place";
    return placed;
}

// Gives a null rectangle while no VMainWindow is listed, which also makes it the test for whether
// the window has shown.
QRect Driver::mainWindowRect()
{
    for (const QJsonValue& window : windows().value(QLatin1String("windows")).toArray())
        if (window.toObject().value(QLatin1String("class")).toString() == QLatin1String("VMainWindow"))
            return rectOf(window.toObject().value(QLatin1String("rect")));
    return QRect();
}

// A path typed into a field with a completer opens its list of matches (late, on a loaded
// machine). A click elsewhere would only close that list, and the keys typed next would go to
// the field it belongs to; a user closes the list first.
void Driver::closeSuggestionList()
{
    const auto listOpen = [this] {
        const QString popup =
            windows().value(QLatin1String("activePopup")).toObject().value(QLatin1String("class")).toString();
        // Menus are popups as well but must stay open: Escape would close the very menu a caller
        // is about to use.
        return !popup.isEmpty() && !popup.contains(QLatin1String("Menu"));
    };
    if (!listOpen())
        return;
    xscreen.key(QStringLiteral("Escape"));
    // The next click must not come while the list is still up, since it would be spent on closing
    // it.
    waitUntil([&] { return !listOpen(); });
}

bool Driver::isRunning() const
{
    return program.state() == QProcess::Running;
}

// Returns the exit code, or -1 both for a crash and for a program still running when the time is
// up; isRunning() tells the two apart.
int Driver::waitForExit(int timeoutMs)
{
    if (program.state() == QProcess::NotRunning)
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    if (!program.waitForFinished(timeoutMs))
        return -1;
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

void Driver::kill()
{
    stopProgram();
}

void Driver::stopProgram()
{
    // A negative id addresses the whole process group, which exists because the child called
    // setsid. The check matters: processId() is 0 when nothing runs, and kill(0) would hit the
    // test's own group. The leading colons are needed because Driver::kill hides the system call.
    if (program.processId() > 0)
        ::kill(-pid_t(program.processId()), SIGKILL);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        // Waiting lets QProcess take note of the end, without which it would refuse another start.
        program.waitForFinished(kWaitMs);
    }
}

QString Driver::log() const
{
    QFile file(scratchPath(QStringLiteral("program.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Reads the whole log again at each look, from its beginning, so text written before the call
// counts too.
bool Driver::waitForLog(const QString& text, int timeoutMs) const
{
    return waitUntil([&] { return log().contains(text); }, timeoutMs);
}

QList<Shown> Driver::widgets(const Find& find)
{
    QList<Shown> found;
    for (const QJsonValue& value :
         programProbe.ask(find.request("widgets")).value(QLatin1String("widgets")).toArray()) {
        const QJsonObject json = value.toObject();
        Shown shown;
        shown.name = json.value(QLatin1String("name")).toString();
        shown.className = json.value(QLatin1String("class")).toString();
        shown.text = json.value(QLatin1String("text")).toString();
        shown.toolTip = json.value(QLatin1String("toolTip")).toString();
        shown.rect = rectOf(json.value(QLatin1String("rect")));
        // Clicks aim at the middle of "shown", not of "rect"; the two come as separate rectangles
        // from the probe.
        shown.shown = rectOf(json.value(QLatin1String("shown")));
        shown.enabled = json.value(QLatin1String("enabled")).toBool();
        shown.checked = json.value(QLatin1String("checked")).toBool();
        shown.focus = json.value(QLatin1String("focus")).toBool();
        // The whole answer is kept for keys that have no field here, such as "windowClass", which
        // tells equal buttons of different windows apart.
        shown.json = json;
        found << shown;
    }
    return found;
}

// Takes the first match in the probe's order, so a loose Find may pick one of several. Finding
// nothing is no test failure here; the caller decides.
std::optional<Shown> Driver::widget(const Find& find, int timeoutMs)
{
    std::optional<Shown> found;
    waitUntil(
        [&] {
            const QList<Shown> all = widgets(find);
            if (!all.isEmpty())
                found = all.first();
            return found.has_value();
        },
        timeoutMs);
    return found;
}

QList<Entry> Driver::items(const Find& view, int column)
{
    QJsonObject request = view.request("items");
    // Column 0 is left out of the request, so the probe has to take a missing column as the first.
    if (column != 0)
        request.insert(QLatin1String("column"), column);
    return entriesOf(programProbe.ask(request), "items");
}

// The text must match exactly; unlike tabs, buttons and menus it does not go through readable().
// Of equal rows the first one is taken. A timeout of 0 asks once, which loops with a deadline of
// their own rely on.
std::optional<Entry> Driver::item(const Find& view, const QString& text, int timeoutMs)
{
    std::optional<Entry> found;
    waitUntil(
        [&] {
            for (const Entry& entry : items(view))
                if (entry.text == text) {
                    found = entry;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return found;
}

QList<Entry> Driver::tabs(const Find& bar)
{
    return entriesOf(programProbe.ask(bar.request("tabs")), "tabs");
}

QList<Entry> Driver::menuEntries(const Find& owner)
{
    return entriesOf(programProbe.ask(owner.request("actions")), "actions");
}

// The text is compared as the probe sends it, without readable(). A disabled entry is returned
// too, so a test can look at its state.
std::optional<Entry> Driver::menuBarEntry(const QString& text, int timeoutMs)
{
    std::optional<Entry> found;
    waitUntil(
        [&] {
            for (const Entry& entry : menuEntries(Find::ofClass(QStringLiteral("QMenuBar"))))
                if (entry.text == text)
                    found = entry;
            return found.has_value();
        },
        timeoutMs);
    return found;
}

QJsonObject Driver::windows()
{
    return programProbe.ask({{QLatin1String("op"), QLatin1String("windows")}});
}

QJsonObject Driver::pointer()
{
    return programProbe.ask({{QLatin1String("op"), QLatin1String("pointer")}});
}

// True means that the click was sent, not that it had an effect; the caller waits for whatever the
// click should bring about.
bool Driver::click(const Find& find, int timeoutMs)
{
    const std::optional<Shown> found = widget(find, timeoutMs);
    if (!found) {
        ADD_FAILURE() << "no widget " << find.describe().toStdString() << " to click";
        return false;
    }
    closeSuggestionList();
    xscreen.click(found->shown.center());
    return true;
}

bool Driver::doubleClick(const Find& find, int timeoutMs)
{
    const std::optional<Shown> found = widget(find, timeoutMs);
    if (!found) {
        ADD_FAILURE() << "no widget " << find.describe().toStdString() << " to double-click";
        return false;
    }
    xscreen.doubleClick(found->shown.center());
    return true;
}

// Looks once, without waiting. Disabled buttons are passed over, and a window class picks one
// among equal buttons of several windows; an empty class accepts any window.
std::optional<Shown> Driver::shownButton(const QString& text, const QString& windowClass)
{
    for (const Shown& button : widgets(Find::ofClass(QStringLiteral("QAbstractButton"))))
        if (readable(button.text) == readable(text) && button.enabled &&
            (windowClass.isEmpty() ||
             button.json.value(QLatin1String("windowClass")).toString() == windowClass))
            return button;
    return std::nullopt;
}

bool Driver::clickButton(const QString& text, const QString& windowClass, int timeoutMs)
{
    std::optional<Shown> found;
    // A button that is there but disabled is waited for as well, as shownButton does not report
    // it.
    waitUntil([&] { return (found = shownButton(text, windowClass)).has_value(); }, timeoutMs);
    if (!found) {
        ADD_FAILURE() << "no enabled button \"" << text.toStdString() << "\"";
        return false;
    }
    xscreen.click(found->shown.center());
    return true;
}

// For a question that may or may not come up: absence is no failure. As it looks only once, a
// button that shows later is missed.
bool Driver::clickButtonIfShown(const QString& text, const QString& windowClass)
{
    const std::optional<Shown> found = shownButton(text, windowClass);
    if (found)
        xscreen.click(found->shown.center());
    return found.has_value();
}

bool Driver::clickItem(const Find& view, const QString& text, int timeoutMs)
{
    const std::optional<Entry> found = item(view, text, timeoutMs);
    if (!found) {
        ADD_FAILURE() << "no row \"" << text.toStdString() << "\" in the view "
                      << view.describe().toStdString();
        return false;
    }
    xscreen.click(found->rect.center());
    return true;
}

// Clicks until the probe reports the row as selected, where clickItem clicks once and does not
// check. It returns nothing on a timeout and records no failure, so callers must test the result.
std::optional<Entry> Driver::selectItem(const Find& view, const QString& text, int timeoutMs)
{
    std::optional<Entry> row;
    // A deadline of 0 has already expired, so the first row found is clicked at once; the next
    // click comes 2000 ms later at the earliest.
    QDeadlineTimer nextClick(0);
    waitUntil(
        [&] {
            // The row is asked for afresh at each look, since it may have moved while the view was
            // filling or scrolling.
            row = item(view, text, 0);
            if (row && !row->selected && nextClick.hasExpired()) {
                xscreen.click(row->rect.center());
                nextClick.setRemainingTime(kClickAgainMs);
            }
            return row && row->selected;
        },
        timeoutMs);
    return row && row->selected ? row : std::nullopt;
}

bool Driver::expandItem(const Find& view, const QString& text, int timeoutMs)
{
    const std::optional<Entry> found = item(view, text, timeoutMs);
    if (!found || !found->expandable) {
        ADD_FAILURE() << "no row \"" << text.toStdString() << "\" to open in the view "
                      << view.describe().toStdString();
        return false;
    }
    // The expander toggles: a click on an open row would close it.
    if (found->expanded)
        return true;
    xscreen.click(found->expander.center());
    // The row opens some time after the click, and callers go on to look for its children.
    return waitUntil(
        [&] {
            const std::optional<Entry> now = item(view, text, 0);
            return now && now->expanded;
        },
        timeoutMs);
}

bool Driver::clickTab(const QString& text, const Find& bar, int timeoutMs)
{
    std::optional<Entry> found;
    waitUntil(
        [&] {
            for (const Entry& tab : tabs(bar))
                if (readable(tab.text) == readable(text)) {
                    found = tab;
                    return true;
                }
            return false;
        },
        timeoutMs);
    if (!found) {
        ADD_FAILURE() << "no tab \"" << text.toStdString() << "\"";
        return false;
    }
    xscreen.click(found->rect.center());
    // A click alone is not enough: the result is true once the tab is the current one. This wait
    // runs on waitUntil's default time, not on timeoutMs.
    return waitUntil([&] {
        for (const Entry& tab : tabs(bar))
            if (readable(tab.text) == readable(text))
                return tab.current;
        return false;
    });
}

bool Driver::chooseMenu(const QStringList& path, int timeoutMs)
{
    // A user waits for a modal window (the save's progress, say) to go before reaching for the
    // menu bar: a click on a blocked window opens nothing and is not repeated. (A menu the
    // caller opened itself, a context menu, is chosen from at once.)
    waitUntil(
        [this] {
            // Both questions are read from one answer, so they describe the same moment. The
            // outcome of this wait is not checked; if the window stays blocked, the search below
            // reports the failure.
            const QJsonObject state = windows();
            return state.value(QLatin1String("activeModal")).toObject().isEmpty() ||
                   !state.value(QLatin1String("activePopup")).toObject().isEmpty();
        },
        timeoutMs);
    const auto popupClass = [this] {
        return windows()
            .value(QLatin1String("activePopup"))
            .toObject()
            .value(QLatin1String("class"))
            .toString();
    };
    // Where the menu bar's entry that should have opened the first menu was clicked, and when
    // it may be clicked again.
    std::optional<QPoint> opener;
    bool fromMenuBar = false;
    QDeadlineTimer clickAgain(0);
    for (int level = 0; level < path.size(); ++level) {
        std::optional<Entry> found;
        // Only chooses the wording of the failure. The first level has no opened menu to wait for,
        // so it starts as true.
        bool menuOpen = level == 0;
        waitUntil(
            [&] {
                // The menu bar first, then the popup the last click opened.
                if (level == 0)
                    fromMenuBar = popupClass().isEmpty();
                if (level > 0) {
                    const QString popup = popupClass();
                    menuOpen = popup.contains(QLatin1String("Menu"));
                    if (!menuOpen) {
                        // A click on a menu bar that opened no menu (taken while the program
                        // was busy elsewhere) is clicked again, as a user does; not so soon
                        // that a late menu would be closed by it.
                        if (level == 1 && opener && popup.isEmpty() && clickAgain.hasExpired()) {
                            // Only the menu bar's entry is clicked again, and only while no popup
                            // is up. For a context menu there is no opener, since a second click
                            // at its place would fall on whatever lies beneath.
                            xscreen.click(*opener);
                            clickAgain.setRemainingTime(kClickAgainMs);
                        }
                        return false;
                    }
                }
                // An entry that is still disabled is passed over, so the loop also waits for it to
                // become enabled.
                for (const Entry& entry : menuEntries())
                    if (readable(entry.text) == readable(path[level]) && entry.enabled) {
                        found = entry;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        if (!found) {
            // Names the path as far as it got: for File, Export, OBJ that stops at the second
            // level the message says "File > Export".
            ADD_FAILURE() << (menuOpen ? "no enabled menu entry \"" : "no menu opened to choose \"")
                          << path.mid(0, level + 1).join(" > ").toStdString() << "\"";
            return false;
        }
        xscreen.click(found->rect.center());
        if (level == 0 && fromMenuBar)
            opener = found->rect.center();
        // Each click starts the pause anew, so the menu it opens has 2000 ms to show before the
        // opener may be clicked again.
        clickAgain.setRemainingTime(kClickAgainMs);
    }
    return true;
}

bool Driver::activateMainWindow(int timeoutMs)
{
    const auto state = [this](const char* key) { return windows().value(QLatin1String(key)).toObject(); };
    const auto mainWindowActive = [&] {
        return state("activeWindow").value(QLatin1String("class")).toString() == QLatin1String("VMainWindow");
    };
    // A dialog that was just answered may still be closing.
    if (!waitUntil([&] { return state("activeModal").isEmpty() && state("activePopup").isEmpty(); },
                   timeoutMs)) {
        ADD_FAILURE() << "a modal window or popup stays open: the main window cannot take the keyboard";
        return false;
    }
    QDeadlineTimer nextClick(0);
    const bool active = waitUntil(
        [&] {
            if (mainWindowActive())
                return true;
            // Being active is tested first, so a window that already has the keyboard gets no
            // click at all.
            if (nextClick.hasExpired()) {
                const QRect window = mainWindowRect();
                // If no menu bar is found in the main window, a strip of 16 pixels along the
                // window's top stands in for it.
                QRect bar(window.topLeft(), QSize(window.width(), 16));
                for (const Shown& found : widgets(Find::ofClass(QStringLiteral("QMenuBar"))))
                    if (found.json.value(QLatin1String("windowClass")).toString() ==
                        QLatin1String("VMainWindow"))
                        bar = found.shown;
                // Near the right end a menu bar normally has no entry, so the click activates the
                // window without opening a menu. A bar from x 0 with a width of 1280 ends at 1279
                // and is clicked at 1259.
                xscreen.click(QPoint(bar.right() - 20, bar.center().y()));
                nextClick.setRemainingTime(kClickAgainMs);
            }
            return false;
        },
        timeoutMs);
    if (!active)
        ADD_FAILURE() << "the main window did not take the keyboard; the active window is "
                      << state("activeWindow").value(QLatin1String("class")).toString().toStdString();
    return active;
}

// X sends keys to the window that has the focus, whichever that is, so the main window is made
// active first and no key is sent if that fails.
bool Driver::mainWindowKey(const QString& combination, int timeoutMs)
{
    if (!activateMainWindow(timeoutMs))
        return false;
    xscreen.key(combination);
    return true;
}

bool Driver::answerFileDialog(const QString& path, int timeoutMs)
{
    // Qt's own file dialog (there is no desktop's to ask here) names its file name field.
    const std::optional<Shown> field =
        widget(Find{QStringLiteral("fileNameEdit"), QStringLiteral("QLineEdit"), {}}, timeoutMs);
    if (!field) {
        ADD_FAILURE() << "no file dialog opened";
        return false;
    }
    xscreen.click(field->shown.center());
    // Selects what the field already holds, so that the typed path replaces it rather than being
    // added to it.
    xscreen.key(QStringLiteral("ctrl+a"));
    xscreen.type(path);
    // Typed keys arrive one after another; the search for the full path succeeds once the last has
    // been taken. Return pressed earlier would confirm half a path.
    if (!waitUntil([&] { return !widgets(Find{QStringLiteral("fileNameEdit"), {}, path}).isEmpty(); })) {
        ADD_FAILURE() << "the file dialog did not take the typed path";
        return false;
    }
    // The field's list of matching files opens late on a loaded machine. Open, it takes the
    // Return and only closes, and the dialog stays: the user then presses Return again. (A
    // dialog that answers with a message of its own, or goes into a typed folder, is not
    // answered again.)
    const auto stillAsked = [&] {
        const QString modal =
            windows().value(QLatin1String("activeModal")).toObject().value(QLatin1String("class")).toString();
        // Asked still means both: the file dialog is the active modal window and its field holds
        // the typed path. A message box on top or a changed field ends the wait, so a true result
        // says that the dialog reacted, not that it took the file.
        return modal == QLatin1String("QFileDialog") &&
               !widgets(Find{QStringLiteral("fileNameEdit"), {}, path}).isEmpty();
    };
    closeSuggestionList();
    xscreen.key(QStringLiteral("Return"));
    // Return has just been pressed, so unlike the click timers this one starts with the full
    // pause.
    QDeadlineTimer pressAgain(kClickAgainMs);
    const bool answered = waitUntil(
        [&] {
            if (!stillAsked())
                return true;
            if (pressAgain.hasExpired()) {
                closeSuggestionList();
                xscreen.key(QStringLiteral("Return"));
                pressAgain.setRemainingTime(kClickAgainMs);
            }
            return false;
        },
        timeoutMs);
    if (!answered)
        ADD_FAILURE() << "the file dialog stays open with the typed path after Return";
    return answered;
}

bool Driver::drag(QPoint from, QPoint to, bool dropAccepted)
{
    return drag(
        from, [to] { return std::optional<QPoint>(to); }, dropAccepted);
}

// Goes through press, start of the drag, target, steps, acceptance and release. Each early return
// releases the button first, as a held button would spoil every action after it.
bool Driver::drag(QPoint from, const std::function<std::optional<QPoint>()>& target, bool dropAccepted,
                  const std::function<void()>& overTarget)
{
    auto pointerSays = [this](const char* key) { return pointer().value(QLatin1String(key)).toBool(); };
    xscreen.moveTo(from);
    xscreen.press();
    if (!waitUntil([&] { return pointer().value(QLatin1String("buttons")).toInt() & Qt::LeftButton; })) {
        xscreen.release();
        ADD_FAILURE() << "the program did not see the button go down";
        return false;
    }
    // Small steps away from the start (towards the right, where the view is) until the program
    // has begun its drag.
    bool started = false;
    // Moves to 4, 8 and so on up to 28 pixels, waiting up to a second at each. With Qt's default
    // distance of 10, the drag usually begins at 12.
    for (int moved = 4; moved <= kDragStartDistance && !started; moved += 4) {
        xscreen.moveTo(from + QPoint(moved, 0));
        started = waitUntil([&] { return pointerSays("dragging"); }, 1000);
    }
    if (!started) {
        xscreen.release();
        ADD_FAILURE() << "pressing and moving the mouse started no drag";
        return false;
    }
    const QPoint begin = from + QPoint(kDragStartDistance, 0);
    // Asked only now that the drag is running, so the target may be something that shows or moves
    // when a drag begins.
    const std::optional<QPoint> found = target();
    if (!found) {
        xscreen.moveTo(from);
        // Escape cancels the drag before the button goes up; otherwise the release would drop at
        // the start.
        xscreen.key(QStringLiteral("Escape"));
        xscreen.release();
        ADD_FAILURE() << "no target for the drag";
        return false;
    }
    const QPoint to = *found;
    for (int step = 1; step <= kDragSteps; ++step) {
        // Multiplying before dividing makes the last step land exactly on the target. From x 130
        // to 250 the twelve steps go to 140, 150 and on to 250.
        xscreen.moveTo(begin + (to - begin) * step / kDragSteps);
        pointer(); // one round trip, so the program has taken each step before the next
    }
    const auto targetAccepts = [&] {
        // With dropAccepted false the target's opinion is not asked and the drag counts as
        // accepted.
        return !dropAccepted || waitUntil([&] {
            // A target decides on a move; a small shake makes it decide again.
            if (pointerSays("accepting"))
                return true;
            xscreen.moveTo(to + QPoint(1, 0));
            xscreen.moveTo(to);
            return false;
        });
    };
    bool accepted = targetAccepts();
    if (accepted && overTarget) {
        overTarget();
        // The callback may have moved the pointer or changed what lies under it, so the pointer
        // returns and the target has to accept again before the drop.
        xscreen.moveTo(to);
        accepted = targetAccepts();
    }
    // Released even when the target refused; the failure is reported afterwards.
    xscreen.release();
    // The drop is handled after the release; returning sooner could let the next action fall into
    // the drag's end.
    waitUntil([&] { return !pointerSays("dragging"); });
    if (!accepted)
        ADD_FAILURE() << "the target did not accept the drag";
    return accepted;
}

// The condition is tested at least once, even with a timeout of 0, and once more after the last
// sleep. Its own running time is not cut short, so a slow condition can overrun the deadline. The
// thread sleeps between looks and runs no event loop.
bool Driver::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollMs);
    }
}

QImage Driver::grab(const QRect& area) const
{
    return xscreen.grab(area);
}

QString Driver::artifactFolder() const
{
    return artifacts;
}

void Driver::keepGrab(const QString& name, const QRect& area) const
{
    // QImage::save makes no folders, and the constructor removed this one. A second picture under
    // the same name replaces the first.
    QDir().mkpath(artifactFolder());
    grab(area).save(QDir(artifactFolder()).filePath(name));
}

void Driver::keepFailure()
{
    QDir().mkpath(artifactFolder());
    if (xscreen.isOpen()) {
        // Counts only the pictures taken, which gives failure.png, failure-2.png, failure-3.png,
        // so later failures do not overwrite the first.
        ++failures;
        const QString name =
            failures == 1 ? QStringLiteral("failure.png") : QStringLiteral("failure-%1.png").arg(failures);
        grab().save(QDir(artifactFolder()).filePath(name));
    }
    keepLog();
}

void Driver::keepLog() const
{
    QDir().mkpath(artifactFolder());
    const QString kept = QDir(artifactFolder()).filePath(QStringLiteral("program.log"));
    // This may run several times in a test, and QFile::copy leaves an existing file as it is;
    // without the removal the log of the first failure would stay and miss all that followed.
    QFile::remove(kept);
    QFile::copy(scratchPath(QStringLiteral("program.log")), kept);
}
