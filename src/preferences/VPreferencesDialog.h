// The preferences dialog: a list of page titles beside the selected page. "Save changes"
// applies every page in list order and writes the configuration file once.
#pragma once
#include <QDialog>

class QListWidget;
class QStackedWidget;
class VContext;
class VFolderPage;
class VInterfacePage;

class VPreferencesDialog : public QDialog
{
    Q_OBJECT

  public:
    // The pages read and change the application through the context.
    explicit VPreferencesDialog(VContext* context, QWidget* parent = nullptr);
    ~VPreferencesDialog() override;

    // Set by accept() when the folders or interface page asked for a restart.
    bool restartRequested() const { return restartRequestedFlag; }

    QListWidget* pageList() const { return list; }
    QStackedWidget* pageStack() const { return stack; }

  public slots:
    void accept() override;
    void reject() override;

  private:
    void fitListWidth();

    QListWidget* list = nullptr;
    QStackedWidget* stack = nullptr;
    VFolderPage* folderPage = nullptr;
    VInterfacePage* interfacePage = nullptr;
    VContext* context;
    bool restartRequestedFlag = false;
};
