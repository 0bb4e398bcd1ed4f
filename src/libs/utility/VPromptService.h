#pragma once

#include <QString>

#include <optional>

class QWidget;

// The one way the application asks the user something or tells them something in a
// box. The default shows Qt message boxes and input dialogs when a GUI application
// runs, and only logs (answering with the default) when there is no GUI to block on.
// Tests install a service of their own that records the messages and answers them.
class VPromptService
{
  public:
    enum class Severity { Information, Warning, Critical };

    // Values match QMessageBox::StandardButton, so they pass through unchanged.
    enum Button : unsigned {
        NoButton = 0x00000000,
        Ok = 0x00000400,
        Save = 0x00000800,
        Yes = 0x00004000,
        No = 0x00010000,
        Abort = 0x00040000,
        Retry = 0x00080000,
        Ignore = 0x00100000,
        Cancel = 0x00400000,
        Discard = 0x00800000,
    };
    using Buttons = unsigned;

    struct Message {
        Severity severity = Severity::Information;
        QString title;
        QString text;
    };

    struct Question {
        QString title;
        QString text;
        Buttons buttons = Yes | No;
        Button defaultButton = NoButton;
    };

    struct TextRequest {
        QString title;
        QString label;
        QString initialText;
    };

    virtual ~VPromptService();

    // A message with one OK button.
    virtual void showMessage(const Message& message, QWidget* parent) = 0;
    // Returns the button the user chose.
    virtual Button ask(const Question& question, QWidget* parent) = 0;
    // Returns the text entered, or nothing when the user cancelled.
    virtual std::optional<QString> askText(const TextRequest& request, QWidget* parent) = 0;

    // The service in use: the installed one, else the default.
    static VPromptService& current();
    // Installs a service (not owned); nullptr goes back to the default.
    static void install(VPromptService* service);

    // The title used when a caller gives none.
    static QString productName();

    // Shorthands over current(); an empty title becomes productName().
    static void information(const QString& text, QWidget* parent = nullptr, const QString& title = {});
    static void warning(const QString& text, QWidget* parent = nullptr, const QString& title = {});
    static void critical(const QString& text, QWidget* parent = nullptr, const QString& title = {});
    static Button question(const QString& text, Buttons buttons = Yes | No, Button defaultButton = NoButton,
                           QWidget* parent = nullptr, const QString& title = {});
    static std::optional<QString> textInput(const QString& label, const QString& initialText = {},
                                            QWidget* parent = nullptr, const QString& title = {});
};

// Installs a service for the lifetime of the guard and restores the previous one after.
class VPromptServiceGuard
{
  public:
    explicit VPromptServiceGuard(VPromptService* service);
    ~VPromptServiceGuard();
    VPromptServiceGuard(const VPromptServiceGuard&) = delete;
    VPromptServiceGuard& operator=(const VPromptServiceGuard&) = delete;

  private:
    VPromptService* m_previous;
};
