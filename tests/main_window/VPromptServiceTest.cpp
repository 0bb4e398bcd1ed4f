#include "VPromptService.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <vector>

namespace
{

class RecordingPrompts : public VPromptService
{
  public:
    void showMessage(const Message& message, QWidget*) override { messages.push_back(message); }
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
    RecordingPrompts prompts;
    VPromptServiceGuard guard(&prompts);

    VPromptService::information(QStringLiteral("info"));
    VPromptService::warning(QStringLiteral("careful"));
    VPromptService::critical(QStringLiteral("broken"), nullptr, QStringLiteral("Vistrel Startup Error"));

    ASSERT_EQ(prompts.messages.size(), 3u);
    EXPECT_EQ(prompts.messages[0].severity, VPromptService::Severity::Information);
    EXPECT_EQ(prompts.messages[1].severity, VPromptService::Severity::Warning);
    EXPECT_EQ(prompts.messages[2].severity, VPromptService::Severity::Critical);
    EXPECT_EQ(prompts.messages[0].title, QStringLiteral("Vistrel"));
    EXPECT_EQ(prompts.messages[1].text, QStringLiteral("careful"));
    EXPECT_EQ(prompts.messages[2].title, QStringLiteral("Vistrel Startup Error"));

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
    EXPECT_EQ(VPromptService::question(QStringLiteral("Go on?"), VPromptService::Yes | VPromptService::No,
                                       VPromptService::No),
              VPromptService::No);
    EXPECT_EQ(VPromptService::textInput(QStringLiteral("Name:")), std::nullopt);
}

} // namespace
