#pragma once

#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QMenu;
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
        // Own labels of standard buttons ("Quit" on Yes).
        QList<QPair<Button, QString>> buttonTexts;
        // A box at least this wide (a spacer row under the buttons); 0: no minimum.
        int minimumWidth = 0;
    };

    struct TextRequest {
        QString title;
        QString label;
        QString initialText;
    };

    // A file or folder chooser. filter is a Qt name filter ("Scenes (*.bip)"); selectedFilter,
    // when given, is the filter to start with and receives the one chosen.
    struct FileRequest {
        enum class Mode { OpenFile, OpenFiles, SaveFile, Folder };
        Mode mode = Mode::OpenFile;
        QString title;
        QString directory;
        QString filter;
        QString* selectedFilter = nullptr;
    };

    // A choice among items (editable: the user may type another).
    struct ItemRequest {
        QString title;
        QString label;
        QStringList items;
        int current = 0;
        bool editable = false;
    };

    // A number between minimum and maximum; decimals 0 asks for an integer.
    struct NumberRequest {
        QString title;
        QString label;
        double value = 0.0;
        double minimum = 0.0;
        double maximum = 0.0;
        int decimals = 0;
    };

    virtual ~VPromptService();

    // A message with one OK button.
    virtual void showMessage(const Message& message, QWidget* parent) = 0;
    // Returns the button the user chose.
    virtual Button ask(const Question& question, QWidget* parent) = 0;
    // Returns the text entered, or nothing when the user cancelled.
    virtual std::optional<QString> askText(const TextRequest& request, QWidget* parent) = 0;
    // The paths chosen; empty when the user cancelled (one path except for OpenFiles).
    virtual QStringList chooseFiles(const FileRequest& request, QWidget* parent);
    virtual std::optional<QString> askItem(const ItemRequest& request, QWidget* parent);
    virtual std::optional<double> askNumber(const NumberRequest& request, QWidget* parent);
    // Runs a pop-up menu at a global position; the action triggered, or null.
    virtual QAction* execMenu(QMenu* menu, const QPoint& position);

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
    // Empty texts when cancelled.
    static QString openFileName(QWidget* parent, const QString& title, const QString& directory = {},
                                const QString& filter = {}, QString* selectedFilter = nullptr);
    static QStringList openFileNames(QWidget* parent, const QString& title, const QString& directory = {},
                                     const QString& filter = {}, QString* selectedFilter = nullptr);
    static QString saveFileName(QWidget* parent, const QString& title, const QString& directory = {},
                                const QString& filter = {}, QString* selectedFilter = nullptr);
    static QString existingDirectory(QWidget* parent, const QString& title, const QString& directory = {});
    // The suffix a save dialog adds to a name typed without one: that of a filter with one
    // name filter of one pattern ("BIP files (*.bip)" gives "bip"); empty otherwise.
    static QString defaultSuffix(const QString& filter);
    static std::optional<QString> item(const QString& label, const QStringList& items, int current = 0,
                                       bool editable = false, QWidget* parent = nullptr,
                                       const QString& title = {});
    static std::optional<int> integer(const QString& label, int value, int minimum, int maximum,
                                      QWidget* parent = nullptr, const QString& title = {});
    static std::optional<double> number(const QString& label, double value, double minimum, double maximum,
                                        int decimals, QWidget* parent = nullptr, const QString& title = {});
    static QAction* menu(QMenu* menu, const QPoint& position);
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
