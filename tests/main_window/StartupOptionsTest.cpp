// The command line, file-open events and the advertised program folder.
#include "VApplication.h"
#include "VContextServices.h"
#include "VHeadlessRender.h"
#include "VPromptService.h"
#include "VStartupOptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Puts a program name in front, because the parser is given a whole command line, and starts from
// new options so that no case sees another's values. Nothing is returned about bad input directly:
// the tests read it from fields such as unknownOptions and frameRangeError.
VStartupOptions parse(const QStringList& arguments)
{
    VStartupOptions options;
    parse_command_line(QStringList{QStringLiteral("vistrel")} + arguments, options);
    return options;
}

} // namespace

TEST(StartupOptions, DefaultsWithoutArguments)
{
    const VStartupOptions o = parse({});
    EXPECT_TRUE(o.file.isEmpty());
    EXPECT_TRUE(o.noFileGiven);
    EXPECT_TRUE(o.showSplash);
    EXPECT_TRUE(o.merge);
    // Zero threads and port -1 stand for "not given"; a -T without a usable number comes back to
    // the same zero.
    EXPECT_EQ(o.threads, 0);
    EXPECT_EQ(o.linkPort, -1);
    EXPECT_FALSE(o.render || o.server || o.removeScene || o.verbose || o.stereo);
}

TEST(StartupOptions, Table)
{
    // The predicate cannot be printed, so each case carries a text that names it when it fails.
    struct Case {
        QStringList arguments;
        std::function<bool(const VStartupOptions&)> holds;
        const char* what;
    };
    // An option that needs a value does not take a following word that is itself an option: "-T
    // -server x.bip" leaves threads at 0 and still reads -server and the file. A plain word is
    // taken even when it is no number, so "abc" after -T does not become the scene file. Large
    // counts are cut, 99999999 to 1024.
    const std::vector<Case> cases = {
        {{"-import2", "model.stp", "scene.bip"},
         [](const VStartupOptions& o) {
             // The scene named after the model is dropped here, so noFileGiven stays true. The
             // model's path goes into the same importPath as with -import, and just the flag tells
             // the two apart.
             return o.file.isEmpty() && o.noFileGiven && o.importFile2 && o.importPath == "model.stp";
         },
         "-import2 opens no scene"},
        {{"-import", "model.stp", "scene.bip"},
         [](const VStartupOptions& o) {
             return o.file == "scene.bip" && !o.noFileGiven && o.importFile && o.importPath == "model.stp";
         },
         "-import keeps the scene"},
        {{"-import"},
         [](const VStartupOptions& o) { return !o.importFile && o.importPath.isEmpty(); },
         "-import last"},
        {{"-T"}, [](const VStartupOptions& o) { return o.threads == 0; }, "-T last"},
        {{"-T", "abc"}, [](const VStartupOptions& o) { return o.threads == 0 && o.noFileGiven; }, "-T abc"},
        {{"-threads", "6"}, [](const VStartupOptions& o) { return o.threads == 6; }, "-threads 6"},
        {{"-T", "-server", "x.bip"},
         [](const VStartupOptions& o) { return o.threads == 0 && o.render && o.server && o.file == "x.bip"; },
         "-T before -server takes no value from it"},
        {{"-import", "-render", "x.bip"},
         [](const VStartupOptions& o) { return !o.importFile && o.render && o.file == "x.bip"; },
         "-import before -render"},
        {{"-threads", "99999999"},
         [](const VStartupOptions& o) { return o.threads == 1024; },
         "-threads capped"},
        {{"-T", "-3"}, [](const VStartupOptions& o) { return o.threads == 0; }, "-T negative"},
        {{"--help"}, [](const VStartupOptions& o) { return o.help; }, "--help"},
        {{"-h"}, [](const VStartupOptions& o) { return o.help; }, "-h"},
        {{"-bogus", "-first", "a.bip"},
         [](const VStartupOptions& o) {
             // Unknown options take no value, so the word after them is still read as an option or
             // a file. They are kept in the order given.
             return o.unknownOptions == QStringList{"-bogus", "-first"} && o.file == "a.bip";
         },
         "unknown options are kept apart and ignored"},
        {{"-linkport", "4000"}, [](const VStartupOptions& o) { return o.linkPort == 4000; }, "-linkport"},
        {{"a.bip", "b.bip"},
         [](const VStartupOptions& o) { return o.file == "b.bip"; },
         "the last file wins"},
        {{"-NOSPLASH"}, [](const VStartupOptions& o) { return o.showSplash && o.noFileGiven; }, "-NOSPLASH"},
        {{"-nosplash"}, [](const VStartupOptions& o) { return !o.showSplash; }, "-nosplash"},
        {{"-server"}, [](const VStartupOptions& o) { return o.render && o.server; }, "-server"},
        {{"-render", "-remove", "job.bip"},
         [](const VStartupOptions& o) {
             // -render alone leaves server off, while -server switches on both.
             return o.render && !o.server && o.removeScene && o.file == "job.bip";
         },
         "-render -remove"},
        {{"-first", "-V", "-stereo", "-nomerge", "-retain", "-debugmode", "-test1"},
         [](const VStartupOptions& o) {
             // testMode is a number, not a flag: -test1 gives 1. A line made of options alone
             // still counts as having no file.
             return o.verbose && o.stereo && !o.merge && o.retain && o.debugMode && o.testMode == 1 &&
                    o.noFileGiven;
         },
         "flags; -first is ignored"},
        {{"-materialtemplate", "t.vmt", "-materialtemplate"},
         [](const VStartupOptions& o) { return o.materialTemplatePath.isEmpty(); },
         "-materialtemplate last clears"},
        {{"-importuri", "x.bip"},
         [](const VStartupOptions& o) { return o.importUri && o.importPath == "x.bip"; },
         "-importuri"},
    };
    // EXPECT rather than ASSERT, so one failing case does not hide the ones after it.
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(parse(c.arguments))) << c.what;
}

TEST(StartupOptions, FrameRangeIsTwoOrderedWholeNumbers)
{
    // A missing range and a refused one both leave -1 and -1, so the error column is what tells
    // them apart. Both ends are included in what is accepted: 0:0 and 7:7 are valid single frames,
    // 5:2 is refused as out of order, and of two valid ranges the later one wins. 99999999999 does
    // not fit a 32-bit int and is refused, not cut down as a thread count is.
    const struct {
        QStringList arguments;
        int first;
        int last;
        bool error;
    } cases[] = {
        {{"-render", "-frames", "2:5", "a.bip"}, 2, 5, false},
        {{"-frames", "0:0"}, 0, 0, false},
        {{"-frames", "7:7", "-frames", "1:3"}, 1, 3, false},
        {{"-frames", "5:2"}, -1, -1, true},
        {{"-frames", "-1:3"}, -1, -1, true},
        {{"-frames", "3"}, -1, -1, true},
        {{"-frames", "1:x"}, -1, -1, true},
        {{"-frames", "1:3:5"}, -1, -1, true},
        {{"-frames", "99999999999:99999999999"}, -1, -1, true},
        {{"-frames"}, -1, -1, true},
        {{"-frames", "-render", "a.bip"}, -1, -1, true},
        {{"-render", "a.bip"}, -1, -1, false},
    };
    for (const auto& c : cases) {
        const VStartupOptions o = parse(c.arguments);
        // Names the arguments in the message of whichever expectation below fails.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(o.firstFrame, c.first);
        EXPECT_EQ(o.lastFrame, c.last);
        EXPECT_EQ(!o.frameRangeError.isEmpty(), c.error);
    }
}

TEST(StartupOptions, FileOpenEventIsKeptAndAnnounced)
{
    // The cast succeeds because main creates a VApplication; with a plain QApplication the test
    // stops at the assertion.
    auto* application = qobject_cast<VApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    QString announced;
    QObject::connect(application, &VApplication::openFile, [&](const QString& file) { announced = file; });
    QFileOpenEvent event(QStringLiteral("/models/car.bip"));
    // sendEvent delivers before it returns, so the kept path and the signal can be checked
    // straight away. It does not take ownership, which is why the event may live on the stack.
    EXPECT_TRUE(QCoreApplication::sendEvent(application, &event));
    EXPECT_EQ(application->openedFile(), QStringLiteral("/models/car.bip"));
    EXPECT_EQ(announced, QStringLiteral("/models/car.bip"));
}

TEST(StartupOptions, ActivePathOnlyIntoAnExistingStore)
{
    // The temporary object serves to ask Qt where this organisation's settings file lies.
    const QString store =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarvik")).fileName();
    // The next step deletes this file, so the test first makes sure that it lies in the temporary
    // folder set by main and not among the user's own settings.
    ASSERT_TRUE(store.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME"))) << store.toStdString();
    QFile::remove(store);
    writeActivePath();
    EXPECT_FALSE(QFileInfo::exists(store)) << "the store is never created";

    {
        // The scope matters: the destructor writes the settings to disk, so the file exists when
        // writeActivePath looks for it.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarvik"));
        settings.setValue(QStringLiteral("Other"), 1);
    }
    writeActivePath();
    {
        // A new object reads the value back, and it is gone again before removeActivePath changes
        // the store.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarvik"));
        EXPECT_EQ(settings.value(QStringLiteral("VistrelActivePath")).toString(),
                  QCoreApplication::applicationDirPath());
    }
    removeActivePath();
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarvik"));
    EXPECT_FALSE(settings.contains(QStringLiteral("VistrelActivePath")));
    // Removing the path leaves the other keys of the store alone.
    EXPECT_EQ(settings.value(QStringLiteral("Other")).toInt(), 1);
}

namespace
{

// Notes the arguments of a restart instead of starting a process.
struct RestartRecorder : VContextServices {
    void restartDetached(const QStringList& arguments) override { restarts.append(arguments); }
    QList<QStringList> restarts;
};

// Keeps the text of each message and answers without a window: a question gets its default button
// and a text request counts as cancelled.
struct PromptRecorder : VPromptService {
    void showMessage(const Message& message, QWidget*) override { messages.append(message.text); }
    Button ask(const Question& question, QWidget*) override { return question.defaultButton; }
    std::optional<QString> askText(const TextRequest&, QWidget*) override { return std::nullopt; }
    QStringList messages;
};

} // namespace

TEST(StartupOptions, RestartGoesThroughTheSeamWithFirstByDefault)
{
    RestartRecorder services;
    // The installed pointer refers to a local object, so it is taken out again before the test
    // ends.
    VContextServices::install(&services);
    restart_detached("");
    restart_detached("-first");
    restart_detached("startup.bip");
    // A null argument and an empty one both become "-first"; other text is passed on unchanged as
    // the single argument.
    restart_detached(nullptr);
    VContextServices::install(nullptr);
    EXPECT_EQ(services.restarts, (QList<QStringList>{{"-first"}, {"-first"}, {"startup.bip"}, {"-first"}}));
}

TEST(StartupOptions, ErrorsGoToStandardErrorWithoutADialog)
{
    PromptRecorder prompts;
    VPromptServiceGuard guard(&prompts);
    testing::internal::CaptureStderr();
    print_error("Failed reading input file \"x.bip\".");
    const std::string printed = testing::internal::GetCapturedStderr();
    // print_error adds the "Error: " in front and the line end; the caller passes the bare
    // sentence.
    EXPECT_EQ(printed, "Error: Failed reading input file \"x.bip\".\n");
    EXPECT_TRUE(prompts.messages.isEmpty());
}

// The tests need a main of their own because the environment has to be set before the application
// object exists: Qt picks its platform plugin while that object is constructed. The temporary
// folder is declared first and so outlives the application, which may still use its settings while
// closing.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    // A platform chosen by the caller is kept, so the tests can also be run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // also when ctest lists the tests
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest has already removed its own flags from argv here, so the application does not see
    // them.
    VApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
