// Prompts of the application's fuzz targets: nothing may block a run.
#pragma once
#include "VPromptService.h"

#include <optional>

namespace VFuzz
{

// Answers every question with its default and shows nothing: nothing may block a run.
class SilentPrompts : public VPromptService
{
  public:
    void showMessage(const Message&, QWidget*) override {}
    Button ask(const Question& question, QWidget*) override { return question.defaultButton; }
    std::optional<QString> askText(const TextRequest&, QWidget*) override { return std::nullopt; }
};

} // namespace VFuzz
