// The prompt service of runs nobody watches (the command-line render): every message goes to
// standard error, every question takes its default answer and every request is cancelled,
// so nothing ever waits for a click, even when a display is there.
#pragma once
#include "VPromptService.h"

class VConsolePromptService : public VPromptService
{
  public:
    void showMessage(const Message& message, QWidget* parent) override;
    Button ask(const Question& question, QWidget* parent) override;
    std::optional<QString> askText(const TextRequest& request, QWidget* parent) override;
    QStringList chooseFiles(const FileRequest& request, QWidget* parent) override;
    std::optional<QString> askItem(const ItemRequest& request, QWidget* parent) override;
    std::optional<double> askNumber(const NumberRequest& request, QWidget* parent) override;
    QAction* execMenu(QMenu* menu, const QPoint& position) override;
};
