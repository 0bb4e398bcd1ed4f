// A prompt service for tests: answers come from queues the test fills beforehand; every
// request is recorded as one line of text ("warning: Vistrel: text"). A request whose queue is
// empty gets the cancelling answer (the default button, no text, no file, no action).
#pragma once
#include "VPromptService.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

class VScriptedPromptService : public VPromptService
{
  public:
    std::deque<Button> answers;
    std::deque<std::optional<QString>> texts;
    std::deque<QStringList> files;
    std::deque<std::optional<QString>> items;
    std::deque<std::optional<double>> numbers;
    // Menus: the index of the action to trigger among the menu's actions (-1: none).
    std::deque<int> menuChoices;

    QStringList log;

    void showMessage(const Message& message, QWidget* parent) override;
    Button ask(const Question& question, QWidget* parent) override;
    std::optional<QString> askText(const TextRequest& request, QWidget* parent) override;
    QStringList chooseFiles(const FileRequest& request, QWidget* parent) override;
    std::optional<QString> askItem(const ItemRequest& request, QWidget* parent) override;
    std::optional<double> askNumber(const NumberRequest& request, QWidget* parent) override;
    QAction* execMenu(QMenu* menu, const QPoint& position) override;
};
