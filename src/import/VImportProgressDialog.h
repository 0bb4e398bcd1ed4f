// The modal dialog shown while the import thread runs: the engine's progress and mode text,
// closing itself once the render API is no longer busy; a cancel is asked for first.
#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class tvkImport_manager;
class tvkRT_api;

class VImportProgressDialog : public QDialog
{
    Q_OBJECT

  public:
    VImportProgressDialog(tvkImport_manager* manager, tvkRT_api* api, QWidget* parent = nullptr);

    bool cancelled() const { return cancelledFlag; }

  public slots:
    void update_timer();
    void on_cancel();
    void reject() override;

  private:
    tvkImport_manager* manager;
    tvkRT_api* api;
    QPushButton* cancelButton = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* label = nullptr;
    bool cancelledFlag = false;
    QByteArray lastMode;
};
