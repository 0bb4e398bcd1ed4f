/*
 * Puts messages, questions, file choosers and menus behind a replaceable service. The static
 * shorthands fill in a title and a request struct where one is needed, then call the service that
 * current() picks: the installed one, or a built-in fallback. The built-in class supplies the
 * three pure virtuals, while the base class already opens Qt dialogs for files, items, numbers and
 * menus, so a replacement that leaves those alone still gets them. Without a display nothing waits
 * for input, and the caller receives a default or cancelled answer. The installed pointer is
 * shared by install(), current() and the guard.
 */
#include "VPromptService.h"

#include <QApplication>
#include <QAbstractButton>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QMenu>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpacerItem>

#include <atomic>
#include <cmath>

Q_LOGGING_CATEGORY(lcPrompt, "vistrel.prompt")

static_assert(unsigned(VPromptService::Ok) == unsigned(QMessageBox::Ok));
// ask() casts button values to and from QMessageBox without a lookup table, so a mismatch has to
// stop the build; a button added to the enum needs its own assertion here.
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
    // The cast fails for a missing application object as well as for a console or plain
    // QGuiApplication one, so the platform name is asked for only once a widget application
    // exists.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Stands in for the message box when there is no display, keeping the severity as the log level;
// noquote() stops QDebug from putting quotation marks around the strings.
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

// Overrides just the pure virtuals; choosers, items, numbers and menus come from the base class
// implementations further down.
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

    // Without a display the answer is question.defaultButton, which is NoButton when the caller
    // set none, so callers must be ready for that value.
    Button ask(const Question& question, QWidget* parent) override
    {
        if (!canShowDialogs()) {
            qCInfo(lcPrompt).noquote()
                << question.title << ":" << question.text << "(no display; answered with the default)";
            return question.defaultButton;
        }
        // The button mask passes through as plain bits: Yes | No is 0x4000 | 0x10000 = 0x14000,
        // the same mask QMessageBox uses.
        QMessageBox box(QMessageBox::Question, question.title, question.text,
                        QMessageBox::StandardButtons(int(question.buttons)), parent);
        // NoButton matches no button in the box, so in that case Qt is left to pick the default
        // itself.
        box.setDefaultButton(QMessageBox::StandardButton(int(question.defaultButton)));
        // Relabelling changes the text alone, so a Yes button labelled "Quit" is still reported as
        // Yes. A label for a button that is not in the box finds a null widget and is skipped.
        for (const auto& [button, label] : question.buttonTexts)
            if (QAbstractButton* widget = box.button(QMessageBox::StandardButton(int(button))))
                widget->setText(label);
        // QMessageBox works out its own size, so the width is forced from inside its grid layout:
        // a spacer of that width goes into a new row below the last and spans all columns. The
        // layout takes ownership of the spacer.
        if (question.minimumWidth > 0)
            if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
                grid->addItem(
                    new QSpacerItem(question.minimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                    grid->rowCount(), 0, 1, grid->columnCount());
        const int answer = box.exec();
        // Escape or closing the box answers with the escape button, which may be none.
        QAbstractButton* clicked = box.clickedButton();
        // The clicked widget is mapped back to its standard value; if there is none, the result of
        // exec() is used as the answer.
        return clicked ? Button(unsigned(box.standardButton(clicked))) : Button(unsigned(answer));
    }

    // An accepted but empty text comes back as an empty string, while cancelling gives nullopt, so
    // callers can tell the two apart.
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

// Built on first use, so it is ready even if a prompt is raised during static initialisation of
// another source file.
DefaultPromptService& defaultService()
{
    static DefaultPromptService service;
    return service;
}

// Null means the default service. The pointer is not owned, so an installed service must stay
// alive until it is replaced. Being atomic protects the pointer itself, not the calls made through
// it.
std::atomic<VPromptService*> installedService{nullptr};

QString titleOrProduct(const QString& title)
{
    return title.isEmpty() ? VPromptService::productName() : title;
}

// Common path of information(), warning() and critical(), which differ just in severity.
void show(VPromptService::Severity severity, const QString& text, QWidget* parent, const QString& title)
{
    VPromptService::current().showMessage({severity, titleOrProduct(title), text}, parent);
}

// The save dialog adds the filter's suffix to a name typed without one, as its overwrite
// question must see the name that will be written.
QString saveFileFromDialog(const VPromptService::FileRequest& request, QWidget* parent)
{
    QFileDialog dialog(parent, request.title, request.directory, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix comes from the whole filter of the request, not from the entry the user selects,
    // so a filter with several entries sets none.
    dialog.setDefaultSuffix(VPromptService::defaultSuffix(request.filter));
    // An empty string means the caller has no preference, and the dialog then starts on its own
    // first filter.
    if (request.selectedFilter && !request.selectedFilter->isEmpty())
        dialog.selectNameFilter(*request.selectedFilter);
    // Cancelling returns before the write below, so the caller's selectedFilter keeps its old
    // value.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (request.selectedFilter)
        *request.selectedFilter = dialog.selectedNameFilter();
    // value(0) yields an empty string for an empty list, where indexing would be invalid.
    return dialog.selectedFiles().value(0);
}

} // namespace

VPromptService::~VPromptService() = default;

// Reduces the filter to its pattern list and accepts it when that is one plain "*.suffix". For
// "Scenes (*.bip)", 14 characters long with "(" at 7, mid(8, 5) gives "*.bip", and dropping two
// characters leaves "bip".
QString VPromptService::defaultSuffix(const QString& filter)
{
    // ";;" separates name filters, and with more than one there is no single suffix to add.
    if (filter.contains(QLatin1String(";;")))
        return {};
    QString patterns = filter;
    // Searching from the end skips parentheses in the description, as in "Scenes (old) (*.bip)". A
    // filter without a closing group is taken as a bare pattern, so "*.bip" works too.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    if (open >= 0 && filter.endsWith(QLatin1Char(')')))
        patterns = filter.mid(open + 1, filter.size() - open - 2);
    const QStringList list = patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Two patterns such as "*.jpg *.png" leave the choice open, so no suffix is given.
    if (list.size() != 1 || !list.front().startsWith(QLatin1String("*.")))
        return {};
    const QString suffix = list.front().mid(2);
    // Rejects leftovers that are still wildcards, such as the "*" from "*.*", while compound
    // suffixes such as "tar.gz" pass.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_]+(\\.[A-Za-z0-9_]+)*$"));
    return plain.match(suffix).hasMatch() ? suffix : QString();
}

// Cancelling and having no display both give an empty list, so callers need one check for either.
QStringList VPromptService::chooseFiles(const FileRequest& request, QWidget* parent)
{
    if (!canShowDialogs()) {
        qCInfo(lcPrompt).noquote() << request.title << "(no display; file choice cancelled)";
        return {};
    }
    QStringList chosen;
    switch (request.mode) {
    case FileRequest::Mode::OpenFile:
        chosen << QFileDialog::getOpenFileName(parent, request.title, request.directory, request.filter,
                                               request.selectedFilter);
        break;
    case FileRequest::Mode::OpenFiles:
        chosen = QFileDialog::getOpenFileNames(parent, request.title, request.directory, request.filter,
                                               request.selectedFilter);
        break;
    case FileRequest::Mode::SaveFile:
        chosen << saveFileFromDialog(request, parent);
        break;
    case FileRequest::Mode::Folder:
        // Folder mode uses neither filter nor selectedFilter.
        chosen << QFileDialog::getExistingDirectory(parent, request.title, request.directory);
        break;
    }
    // A cancelled single-path dialog appends an empty string. Removing it keeps the promise that
    // an empty list means cancelled.
    chosen.removeAll(QString());
    return chosen;
}

std::optional<QString> VPromptService::askItem(const ItemRequest& request, QWidget* parent)
{
    if (!canShowDialogs()) {
        qCInfo(lcPrompt).noquote() << request.title << ":" << request.label << "(no display; cancelled)";
        return std::nullopt;
    }
    bool accepted = false;
    const QString item = QInputDialog::getItem(parent, request.title, request.label, request.items,
                                               request.current, request.editable, &accepted);
    if (!accepted)
        return std::nullopt;
    return item;
}

// With decimals at zero or below, the integer dialog is used and the value and both limits are cut
// to int, so they must lie within int range. Otherwise the double dialog takes them as they are.
std::optional<double> VPromptService::askNumber(const NumberRequest& request, QWidget* parent)
{
    if (!canShowDialogs()) {
        qCInfo(lcPrompt).noquote() << request.title << ":" << request.label << "(no display; cancelled)";
        return std::nullopt;
    }
    bool accepted = false;
    double value = 0.0;
    if (request.decimals <= 0)
        value = QInputDialog::getInt(parent, request.title, request.label, int(request.value),
                                     int(request.minimum), int(request.maximum), 1, &accepted);
    else
        value = QInputDialog::getDouble(parent, request.title, request.label, request.value, request.minimum,
                                        request.maximum, request.decimals, &accepted);
    if (!accepted)
        return std::nullopt;
    return value;
}

// Null covers a missing menu, no display and a menu closed without a choice.
QAction* VPromptService::execMenu(QMenu* menu, const QPoint& position)
{
    if (!menu || !canShowDialogs())
        return nullptr;
    return menu->exec(position);
}

namespace
{

QString firstOrEmpty(const QStringList& list)
{
    return list.isEmpty() ? QString() : list.first();
}

// selectedFilter is passed on as a pointer and written by the service, so it must stay valid until
// chooseFiles() returns.
QStringList choose(VPromptService::FileRequest::Mode mode, QWidget* parent, const QString& title,
                   const QString& directory, const QString& filter, QString* selectedFilter)
{
    VPromptService::FileRequest request;
    request.mode = mode;
    request.title = title;
    request.directory = directory;
    request.filter = filter;
    request.selectedFilter = selectedFilter;
    return VPromptService::current().chooseFiles(request, parent);
}

} // namespace

QString VPromptService::openFileName(QWidget* parent, const QString& title, const QString& directory,
                                     const QString& filter, QString* selectedFilter)
{
    return firstOrEmpty(
        choose(FileRequest::Mode::OpenFile, parent, title, directory, filter, selectedFilter));
}

QStringList VPromptService::openFileNames(QWidget* parent, const QString& title, const QString& directory,
                                          const QString& filter, QString* selectedFilter)
{
    return choose(FileRequest::Mode::OpenFiles, parent, title, directory, filter, selectedFilter);
}

QString VPromptService::saveFileName(QWidget* parent, const QString& title, const QString& directory,
                                     const QString& filter, QString* selectedFilter)
{
    return firstOrEmpty(
        choose(FileRequest::Mode::SaveFile, parent, title, directory, filter, selectedFilter));
}

QString VPromptService::existingDirectory(QWidget* parent, const QString& title, const QString& directory)
{
    return firstOrEmpty(choose(FileRequest::Mode::Folder, parent, title, directory, {}, nullptr));
}

std::optional<QString> VPromptService::item(const QString& label, const QStringList& items, int current,
                                            bool editable, QWidget* parent, const QString& title)
{
    return VPromptService::current().askItem({titleOrProduct(title), label, items, current, editable},
                                             parent);
}

// Travels through the double-based request; a double holds every 32-bit int exactly, so nothing is
// lost on the way.
std::optional<int> VPromptService::integer(const QString& label, int value, int minimum, int maximum,
                                           QWidget* parent, const QString& title)
{
    const auto answer = VPromptService::current().askNumber(
        {titleOrProduct(title), label, double(value), double(minimum), double(maximum), 0}, parent);
    if (!answer)
        return std::nullopt;
    // Rounding matters when an installed service answers with a fraction: 2.6 becomes 3, where a
    // plain cast would give 2.
    return int(std::lround(*answer));
}

std::optional<double> VPromptService::number(const QString& label, double value, double minimum,
                                             double maximum, int decimals, QWidget* parent,
                                             const QString& title)
{
    return VPromptService::current().askNumber(
        {titleOrProduct(title), label, value, minimum, maximum, decimals}, parent);
}

QAction* VPromptService::menu(QMenu* menu, const QPoint& position)
{
    return VPromptService::current().execMenu(menu, position);
}

VPromptService& VPromptService::current()
{
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread installs a service in between.
    VPromptService* service = installedService.load();
    return service ? *service : defaultService();
}

// The previous service is not handed back; use VPromptServiceGuard where it has to be restored.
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

// Leaves buttonTexts and minimumWidth at their defaults; a caller that needs them fills a Question
// and calls current().ask() directly.
VPromptService::Button VPromptService::question(const QString& text, Buttons buttons, Button defaultButton,
                                                QWidget* parent, const QString& title)
{
    Question request;
    request.title = titleOrProduct(title);
    request.text = text;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return current().ask(request, parent);
}

std::optional<QString> VPromptService::textInput(const QString& label, const QString& initialText,
                                                 QWidget* parent, const QString& title)
{
    return current().askText({titleOrProduct(title), label, initialText}, parent);
}

// exchange() swaps in the new service and fetches the old one in a single step. Passing null
// selects the default service for the guard's lifetime.
VPromptServiceGuard::VPromptServiceGuard(VPromptService* service)
    : m_previous(installedService.exchange(service))
{
}

// Guards must end in reverse order of creation, as nested scopes do, because this store overwrites
// whatever is installed at that moment, including a service set by install() meanwhile.
VPromptServiceGuard::~VPromptServiceGuard()
{
    installedService.store(m_previous);
}
