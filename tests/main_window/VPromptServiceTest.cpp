/*
 * Checks that the static prompt calls reach whichever service is installed, and what comes back
 * when nobody can answer. A call such as question() packs its arguments into a request, hands it
 * to the current service and returns that service's reply. VPromptServiceGuard installs a service
 * for one scope and puts the previous one back afterwards, so the tests depend on declaration
 * order. Two fakes stand in for the user, one with fixed replies and one with queues. The
 * remaining tests cover the default service without a display and the suffix derived from a save
 * dialog's filter.
 */
#include "VPromptService.h"

#include "VScriptedPromptService.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Keeps a copy of each request and gives the same preset reply every time, whatever was asked.
// Tests change answer and text between calls to steer the code under test.
class RecordingPrompts : public VPromptService
{
  public:
    void showMessage(const Message& message, QWidget*) override { messages.push_back(message); }
    // The reply is not checked against the buttons offered, so a test has to set an answer that
    // the question really allows.
    Button ask(const Question& question, QWidget*) override
    {
        questions.push_back(question);
        return answer;
    }
    std::optional<QString> askText(const TextRequest& request, QWidget*) override
    {
        requests.push_back(request);
        return text;
    }

    std::vector<Message> messages;
    std::vector<Question> questions;
    std::vector<TextRequest> requests;
    Button answer = Yes;
    std::optional<QString> text = QStringLiteral("typed");
};

TEST(VPromptService, InstalledServiceAnswersAndGetsTheProductTitle)
{
    // Declared before the guard and therefore destroyed after it, so the installed service is
    // never a dangling pointer.
    RecordingPrompts prompts;
    VPromptServiceGuard guard(&prompts);

    VPromptService::information(QStringLiteral("info"));
    VPromptService::warning(QStringLiteral("careful"));
    // An explicit title takes the place of the product title, which the two calls above receive
    // because they pass none.
    VPromptService::critical(QStringLiteral("broken"), nullptr, QStringLiteral("Vistrel Startup Error"));

    ASSERT_EQ(prompts.messages.size(), 3u);
    EXPECT_EQ(prompts.messages[0].severity, VPromptService::Severity::Information);
    EXPECT_EQ(prompts.messages[1].severity, VPromptService::Severity::Warning);
    EXPECT_EQ(prompts.messages[2].severity, VPromptService::Severity::Critical);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Vistrel"));
    EXPECT_EQ(prompts.messages[1].text, QStringLiteral("careful"));
    EXPECT_EQ(prompts.messages[2].title, QStringLiteral("Vistrel Startup Error"));

    // Takes effect although the service is already installed, because the guard was given a
    // pointer to this object, not a copy.
    prompts.answer = VPromptService::Cancel;
    EXPECT_EQ(VPromptService::question(QStringLiteral("Save?"),
                                       VPromptService::Yes | VPromptService::No | VPromptService::Cancel),
              VPromptService::Cancel);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].buttons,
              VPromptService::Buttons(VPromptService::Yes | VPromptService::No | VPromptService::Cancel));

    EXPECT_EQ(VPromptService::textInput(QStringLiteral("Name:"), QStringLiteral("old")),
              QStringLiteral("typed"));
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].initialText, QStringLiteral("old"));
}

TEST(VPromptService, GuardRestoresThePreviousService)
{
    RecordingPrompts outer;
    RecordingPrompts inner;
    // Nesting works like a stack: when the inner scope ends, the outer fake must be current again,
    // not the default service. Each fake therefore ends up with exactly one message.
    VPromptServiceGuard outerGuard(&outer);
    {
        VPromptServiceGuard innerGuard(&inner);
        VPromptService::warning(QStringLiteral("inner"));
    }
    VPromptService::warning(QStringLiteral("outer"));
    ASSERT_EQ(inner.messages.size(), 1u);
    ASSERT_EQ(outer.messages.size(), 1u);
    EXPECT_EQ(outer.messages[0].text, QStringLiteral("outer"));
}

// Without a display nobody can click: the default service must log and answer at once.
TEST(VPromptService, DefaultServiceNeverBlocksWithoutADisplay)
{
    int argc = 1;
    char name[] = "prompt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv); // offscreen platform in this test

    VPromptService::warning(QStringLiteral("logged, not shown"));
    // The last argument is the default button, and that is what comes back. Callers should
    // therefore pass the harmless choice as the default.
    EXPECT_EQ(VPromptService::question(QStringLiteral("Go on?"), VPromptService::Yes | VPromptService::No,
                                       VPromptService::No),
              VPromptService::No);
    // No text at all, as opposed to an empty string, so a caller can tell a cancelled prompt from
    // a confirmed empty one. The file and folder calls below signal the same with an empty path.
    EXPECT_EQ(VPromptService::textInput(QStringLiteral("Name:")), std::nullopt);
    EXPECT_EQ(VPromptService::openFileName(nullptr, QStringLiteral("Open")), QString());
    EXPECT_EQ(VPromptService::existingDirectory(nullptr, QStringLiteral("Folder")), QString());
    EXPECT_EQ(VPromptService::item(QStringLiteral("Pick:"), {QStringLiteral("a")}), std::nullopt);
    EXPECT_EQ(VPromptService::integer(QStringLiteral("Count:"), 1, 0, 9), std::nullopt);
    QMenu menu;
    // The menu gets an entry so that the null result cannot be put down to an empty menu.
    menu.addAction(QStringLiteral("Never"));
    EXPECT_EQ(VPromptService::menu(&menu, QPoint(1, 1)), nullptr);
}

// The scripted fake answers from its queues in order, records every request and cancels once
// a queue runs dry.
TEST(VPromptService, ScriptedServiceAnswersInOrderAndCancelsWhenDry)
{
    VScriptedPromptService prompts;
    VPromptServiceGuard guard(&prompts);
    // Each inner list answers one file dialog, and opening and saving share the queue. The first
    // two calls use up both lists, so the save dialog after them finds it dry.
    prompts.files = {{QStringLiteral("/a.bip")}, {QStringLiteral("/x.png"), QStringLiteral("/y.png")}};
    prompts.items = {QStringLiteral("Second")};
    prompts.numbers = {7.6};
    prompts.answers = {VPromptService::Save};
    // An index into the menu's actions counted from zero, so 1 picks Paste.
    prompts.menuChoices = {1};

    // The same string is passed as the filter list and, by pointer, as the place for the selected
    // filter.
    QString filter = QStringLiteral("Scenes (*.bip)");
    EXPECT_EQ(VPromptService::openFileName(nullptr, QStringLiteral("Open"), {}, filter, &filter),
              QStringLiteral("/a.bip"));
    EXPECT_EQ(VPromptService::openFileNames(nullptr, QStringLiteral("Images"), {}, QStringLiteral("*.png")),
              (QStringList{QStringLiteral("/x.png"), QStringLiteral("/y.png")}));
    EXPECT_EQ(VPromptService::saveFileName(nullptr, QStringLiteral("Save")), QString()) << "dry: cancelled";
    EXPECT_EQ(
        VPromptService::item(QStringLiteral("Pick:"), {QStringLiteral("First"), QStringLiteral("Second")}),
        QStringLiteral("Second"));
    EXPECT_EQ(VPromptService::integer(QStringLiteral("Count:"), 1, 0, 9), 8) << "rounded to the nearest";
    // The queued Save wins over the default Discard. The next question finds the queue empty and
    // gets its own default, No.
    EXPECT_EQ(VPromptService::question(QStringLiteral("Save changes?"),
                                       VPromptService::Save | VPromptService::Discard,
                                       VPromptService::Discard),
              VPromptService::Save);
    EXPECT_EQ(VPromptService::question(QStringLiteral("Again?"), VPromptService::Yes | VPromptService::No,
                                       VPromptService::No),
              VPromptService::No);

    // Only the menu below is a widget and needs an application; the prompts above are answered
    // without one.
    int argc = 1;
    char name[] = "prompt_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    QAction* paste = menu.addAction(QStringLiteral("Paste"));
    int pasted = 0;
    // Counts activations, because a real menu both returns the chosen action and triggers it, and
    // callers may rely on either.
    QObject::connect(paste, &QAction::triggered, [&] { ++pasted; });
    EXPECT_EQ(VPromptService::menu(&menu, QPoint(0, 0)), paste);
    EXPECT_EQ(pasted, 1);
    // The only menu choice is used up, so this counts as dismissed: no action is returned and the
    // counter stays at 1.
    EXPECT_EQ(VPromptService::menu(&menu, QPoint(0, 0)), nullptr);
    EXPECT_EQ(pasted, 1);

    // Dry requests are logged too, hence nine lines, with the save dialog and the second menu
    // among them. An omitted filter leaves nothing after the last colon, and an omitted title
    // shows up as Vistrel.
    EXPECT_EQ(
        prompts.log,
        (QStringList{"open file: Open: Scenes (*.bip)", "open files: Images: *.png", "save file: Save: ",
                     "item: Vistrel: Pick:", "number: Vistrel: Count:", "question: Vistrel: Save changes?",
                     "question: Vistrel: Again?", "menu: Copy | Paste", "menu: Copy | Paste"}));
}

} // namespace

// A save dialog adds the suffix of its one filter to a name typed without one; with a choice of
// filters or patterns it cannot know which, and adds none.
TEST(VPromptService, ASaveDialogWithOneFilterHasItsSuffix)
{
    // The suffix comes from the pattern, not the label: "Log file (*.txt)" gives txt. Everything
    // after "*." counts, so *.tar.gz gives tar.gz, and a bare *.obj works without parentheses. A
    // wildcard in place of the suffix, as in * or *.*, gives none.
    const struct {
        const char* filter;
        const char* suffix;
    } cases[] = {
        {"BIP files (*.bip)", "bip"},
        {"Vistrel Material Package (*.vmp)", "vmp"},
        {".avi (*.avi)", "avi"},
        {"Log file (*.txt)", "txt"},
        {"Archives (*.tar.gz)", "tar.gz"},
        {"*.obj", "obj"},
        {"JPEG (*.jpg);;PNG (*.png)", ""},
        {"Images (*.png *.jpg)", ""},
        {"All files (*)", ""},
        {"Anything (*.*)", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VPromptService::defaultSuffix(QString::fromUtf8(c.filter)), QString::fromUtf8(c.suffix))
            << c.filter;
}
