// The tool window that shows the log: one coloured line per entry, copy, save and close.
#pragma once
#include "LogEntry.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class VContext;
class VLogContext;

class VLogWindow : public QDialog
{
    Q_OBJECT

  public:
    VLogWindow(VContext* context, QWidget* parent);
    ~VLogWindow() override;

    void retranslate();

    QListWidget* list() const { return entries; }
    QCheckBox* showCriticalBox() const { return showCritical; }
    // Asks for the file of "Save to file" (empty: cancelled); a save-file dialog unless
    // replaced (tests).
    void setSaveFileChooser(std::function<QString()> chooser) { saveFileChooser = std::move(chooser); }

  public slots:
    void onShow();
    void onCopy(bool checked = false);
    void onSave(bool checked = false);
    void onClose(bool checked = false);
    void onEntry(const LogEntry& entry);
    void onShowCriticalChanged(int state);
    void readd();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    VLogContext* log() const;

    VContext* context;
    QCheckBox* showCritical;
    QListWidget* entries;
    QPushButton* copyButton;
    QPushButton* saveButton;
    QPushButton* closeButton;
    QLabel* legend;
    std::function<QString()> saveFileChooser;
};
