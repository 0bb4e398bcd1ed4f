/*
 * Answers prompts from queues that a test fills beforehand and writes each request to a log the
 * test can compare. Each kind of prompt has its own queue, taken from the front by next(), so
 * order matters within a kind but not between kinds. An empty queue gives a question its default
 * button and the other prompts an empty result, as if the user had cancelled.
 */
#include "VScriptedPromptService.h"

#include <QAction>
#include <QMenu>

#include <utility>

namespace
{

template <typename T> T next(std::deque<T>& queue, T fallback)
{
    if (queue.empty())
        return fallback;
    // The value is moved out before pop_front() destroys it; fallback is reused to carry it.
    fallback = std::move(queue.front());
    queue.pop_front();
    return fallback;
}

QString severityName(VPromptService::Severity severity)
{
    switch (severity) {
    case VPromptService::Severity::Information:
        return QStringLiteral("information");
    case VPromptService::Severity::Warning:
        return QStringLiteral("warning");
    case VPromptService::Severity::Critical:
        break;
    }
    return QStringLiteral("critical");
}

QString modeName(VPromptService::FileRequest::Mode mode)
{
    switch (mode) {
    case VPromptService::FileRequest::Mode::OpenFile:
        return QStringLiteral("open file");
    case VPromptService::FileRequest::Mode::OpenFiles:
        return QStringLiteral("open files");
    case VPromptService::FileRequest::Mode::SaveFile:
        return QStringLiteral("save file");
    case VPromptService::FileRequest::Mode::Folder:
        break;
    }
    return QStringLiteral("folder");
}

} // namespace

void VScriptedPromptService::showMessage(const Message& message, QWidget*)
{
    log << severityName(message.severity) + QStringLiteral(": ") + message.title + QStringLiteral(": ") +
               message.text;
}

VPromptService::Button VScriptedPromptService::ask(const Question& question, QWidget*)
{
    log << QStringLiteral("question: ") + question.title + QStringLiteral(": ") + question.text;
    return next(answers, question.defaultButton);
}

std::optional<QString> VScriptedPromptService::askText(const TextRequest& request, QWidget*)
{
    log << QStringLiteral("text: ") + request.title + QStringLiteral(": ") + request.label;
    // The queue holds optionals, so a test can also script a cancelled prompt between two answered
    // ones.
    return next(texts, std::optional<QString>());
}

QStringList VScriptedPromptService::chooseFiles(const FileRequest& request, QWidget*)
{
    log << modeName(request.mode) + QStringLiteral(": ") + request.title + QStringLiteral(": ") +
               request.filter;
    return next(files, QStringList());
}

std::optional<QString> VScriptedPromptService::askItem(const ItemRequest& request, QWidget*)
{
    log << QStringLiteral("item: ") + request.title + QStringLiteral(": ") + request.label;
    return next(items, std::optional<QString>());
}

std::optional<double> VScriptedPromptService::askNumber(const NumberRequest& request, QWidget*)
{
    log << QStringLiteral("number: ") + request.title + QStringLiteral(": ") + request.label;
    return next(numbers, std::optional<double>());
}

QAction* VScriptedPromptService::execMenu(QMenu* menu, const QPoint&)
{
    QStringList entries;
    // A null menu logs no entries but still uses up a scripted choice.
    const QList<QAction*> actions = menu ? menu->actions() : QList<QAction*>();
    for (const QAction* action : actions)
        entries << action->text();
    log << QStringLiteral("menu: ") + entries.join(QLatin1String(" | "));
    // The index counts all actions, separators included: with Cut, a separator and Paste, Paste is
    // 2. Without a script, -1 means nothing is chosen.
    const int choice = next(menuChoices, -1);
    if (choice < 0 || choice >= actions.size())
        return nullptr;
    QAction* chosen = actions.at(choice);
    // Triggered before returning, as QMenu::exec() does, so slots connected to the action have run
    // when the caller gets it.
    chosen->trigger();
    return chosen;
}
