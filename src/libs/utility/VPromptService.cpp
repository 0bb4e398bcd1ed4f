#include "VPromptService.h"

#include <QApplication>
#include <QInputDialog>
#include <QLoggingCategory>
#include <QMessageBox>

#include <atomic>

Q_LOGGING_CATEGORY(lcPrompt, "vistrel.prompt")

static_assert(unsigned(VPromptService::Ok) == unsigned(QMessageBox::Ok));
static_assert(unsigned(VPromptService::Save) == unsigned(QMessageBox::Save));
static_assert(unsigned(VPromptService::Yes) == unsigned(QMessageBox::Yes));
static_assert(unsigned(VPromptService::No) == unsigned(QMessageBox::No));
static_assert(unsigned(VPromptService::Abort) == unsigned(QMessageBox::Abort));
static_assert(unsigned(VPromptService::Retry) == unsigned(QMessageBox::Retry));
static_assert(unsigned(VPromptService::Ignore) == unsigned(QMessageBox::Ignore));
static_assert(unsigned(VPromptService::Cancel) == unsigned(QMessageBox::Cancel));
static_assert(unsigned(VPromptService::Discard) == unsigned(QMessageBox::Discard));

namespace
{

// A modal box needs a widget application on a real display; offscreen and minimal
// platforms would leave it waiting for a click that never comes.
bool canShowDialogs()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void logMessage(const VPromptService::Message& message)
{
    switch (message.severity) {
    case VPromptService::Severity::Information:
        qCInfo(lcPrompt).noquote() << message.title << ":" << message.text;
        break;
    case VPromptService::Severity::Warning:
        qCWarning(lcPrompt).noquote() << message.title << ":" << message.text;
        break;
    case VPromptService::Severity::Critical:
        qCCritical(lcPrompt).noquote() << message.title << ":" << message.text;
        break;
    }
}

class DefaultPromptService final : public VPromptService
{
  public:
    void showMessage(const Message& message, QWidget* parent) override
    {
        if (!canShowDialogs()) {
            logMessage(message);
            return;
        }
        switch (message.severity) {
        case Severity::Information:
            QMessageBox::information(parent, message.title, message.text);
            break;
        case Severity::Warning:
            QMessageBox::warning(parent, message.title, message.text);
            break;
        case Severity::Critical:
            QMessageBox::critical(parent, message.title, message.text);
            break;
        }
    }

    Button ask(const Question& question, QWidget* parent) override
    {
        if (!canShowDialogs()) {
            qCInfo(lcPrompt).noquote()
                << question.title << ":" << question.text << "(no display; answered with the default)";
            return question.defaultButton;
        }
        const auto answer = QMessageBox::question(parent, question.title, question.text,
                                                  QMessageBox::StandardButtons(int(question.buttons)),
                                                  QMessageBox::StandardButton(int(question.defaultButton)));
        return Button(unsigned(answer));
    }

    std::optional<QString> askText(const TextRequest& request, QWidget* parent) override
    {
        if (!canShowDialogs()) {
            qCInfo(lcPrompt).noquote() << request.title << ":" << request.label << "(no display; cancelled)";
            return std::nullopt;
        }
        bool accepted = false;
        const QString text = QInputDialog::getText(parent, request.title, request.label, QLineEdit::Normal,
                                                   request.initialText, &accepted);
        if (!accepted)
            return std::nullopt;
        return text;
    }
};

DefaultPromptService& defaultService()
{
    static DefaultPromptService service;
    return service;
}

std::atomic<VPromptService*> installedService{nullptr};

QString titleOrProduct(const QString& title)
{
    return title.isEmpty() ? VPromptService::productName() : title;
}

void show(VPromptService::Severity severity, const QString& text, QWidget* parent, const QString& title)
{
    VPromptService::current().showMessage({severity, titleOrProduct(title), text}, parent);
}

} // namespace

VPromptService::~VPromptService() = default;

VPromptService& VPromptService::current()
{
    VPromptService* service = installedService.load();
    return service ? *service : defaultService();
}

void VPromptService::install(VPromptService* service)
{
    installedService.store(service);
}

QString VPromptService::productName()
{
    return QStringLiteral("Vistrel");
}

void VPromptService::information(const QString& text, QWidget* parent, const QString& title)
{
    show(Severity::Information, text, parent, title);
}

void VPromptService::warning(const QString& text, QWidget* parent, const QString& title)
{
    show(Severity::Warning, text, parent, title);
}

void VPromptService::critical(const QString& text, QWidget* parent, const QString& title)
{
    show(Severity::Critical, text, parent, title);
}

VPromptService::Button VPromptService::question(const QString& text, Buttons buttons, Button defaultButton,
                                                QWidget* parent, const QString& title)
{
    return current().ask({titleOrProduct(title), text, buttons, defaultButton}, parent);
}

std::optional<QString> VPromptService::textInput(const QString& label, const QString& initialText,
                                                 QWidget* parent, const QString& title)
{
    return current().askText({titleOrProduct(title), label, initialText}, parent);
}

VPromptServiceGuard::VPromptServiceGuard(VPromptService* service)
    : m_previous(installedService.exchange(service))
{
}

VPromptServiceGuard::~VPromptServiceGuard()
{
    installedService.store(m_previous);
}
