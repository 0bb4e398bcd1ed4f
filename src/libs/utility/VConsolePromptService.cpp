/*
 * Answers prompts at once, without opening a window. Messages, questions and requests are written
 * to standard error through one shared function, which can add the outcome in parentheses so that
 * a log shows what was decided. The caller then gets the default button or an empty result. A menu
 * is dismissed without any output, and parent widgets are ignored.
 */
#include "VConsolePromptService.h"

#include <cstdio>

namespace
{

const char* severityWord(VPromptService::Severity severity)
{
    switch (severity) {
    case VPromptService::Severity::Warning:
        return "Warning";
    case VPromptService::Severity::Critical:
        return "Error";
    case VPromptService::Severity::Information:
        break;
    }
    // Standing after the switch, this also covers a value outside the enumerators.
    return "Note";
}

void writeLine(const char* kind, const QString& title, const QString& text, const char* outcome = nullptr)
{
    // The converted texts are kept in named arrays because the pointers from constData must
    // outlive the fprintf calls.
    const QByteArray titleText = title.toLocal8Bit();
    const QByteArray body = text.toLocal8Bit();
    if (titleText.isEmpty())
        std::fprintf(stderr, "%s: %s", kind, body.constData());
    else
        std::fprintf(stderr, "%s: %s: %s", kind, titleText.constData(), body.constData());
    if (outcome)
        std::fprintf(stderr, " (%s)", outcome);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

void VConsolePromptService::showMessage(const Message& message, QWidget*)
{
    // Trimming keeps a line break at the end of the text from separating it from the line's own
    // end; breaks inside the text remain.
    writeLine(severityWord(message.severity), message.title, message.text.trimmed());
}

VPromptService::Button VConsolePromptService::ask(const Question& question, QWidget*)
{
    writeLine("Question", question.title, question.text.trimmed(), "answered with the default");
    // The question's default therefore decides what an unattended run does.
    return question.defaultButton;
}

std::optional<QString> VConsolePromptService::askText(const TextRequest& request, QWidget*)
{
    writeLine("Question", request.title, request.label, "cancelled");
    return std::nullopt;
}

QStringList VConsolePromptService::chooseFiles(const FileRequest& request, QWidget*)
{
    writeLine("Question", request.title, QStringLiteral("choose a file"), "cancelled");
    return {};
}

std::optional<QString> VConsolePromptService::askItem(const ItemRequest& request, QWidget*)
{
    writeLine("Question", request.title, request.label, "cancelled");
    return std::nullopt;
}

std::optional<double> VConsolePromptService::askNumber(const NumberRequest& request, QWidget*)
{
    writeLine("Question", request.title, request.label, "cancelled");
    return std::nullopt;
}

QAction* VConsolePromptService::execMenu(QMenu*, const QPoint&)
{
    // Null is also what QMenu::exec returns when a menu is closed without a choice.
    return nullptr;
}
