// A plain text editor for the application's style sheet: Apply sets it on the running
// application, Save and Open write and read ".style" files, Ctrl+F and Ctrl+G search.
// Close only hides the editor; the window keeps it, text and all.
#pragma once
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

class VStyleSheetEditor : public QDialog
{
    Q_OBJECT

  public:
    // Opens with the file the configuration names (none when null).
    explicit VStyleSheetEditor(const QString& styleSheetFile, QWidget* parent = nullptr);

    // Puts a file's content into the editor; an unreadable file changes nothing.
    void loadFile(const QString& path);
    QPlainTextEdit* textEditor() const { return editor; }

  public slots:
    void accept() override;
    void reject() override;
    void openStyleSheet();
    void saveStyleSheet();
    void find();
    void findNext();

  private:
    QPlainTextEdit* editor = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* openButton = nullptr;
    QString searchText;
};
