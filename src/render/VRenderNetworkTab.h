// The Network page of the render dialog: whether the network queue program is found and
// connected, "Open network queue" (start it if needed, connect and log in) and "Set Network
// Queue Location" (point to the program by hand). The connection belongs to the page until it
// hands it on with newConnection(); the owner then reports its end with setConnection(nullptr).
#pragma once
#include <QWidget>

#include <functional>

class LocalConnection;
class QLabel;
class QPushButton;
class VConfigurationContext;
class VQueueProgressDialog;

class VRenderNetworkTab : public QWidget
{
    Q_OBJECT

  public:
    explicit VRenderNetworkTab(VConfigurationContext* configuration, QWidget* parent = nullptr);

    // The program found by the lookup (empty when none), and whether that file exists.
    QString findQueueExecutable() const;
    bool isQueueInstalled() const;
    void setConnection(LocalConnection* conn);
    LocalConnection* connection() const { return link; }

    QLabel* statusLabel() const { return status; }
    QPushButton* openButton() const { return openQueueButton; }
    QPushButton* locateButton() const { return findQueueButton; }
    // Called with each connection dialog before it runs (tests set its timers and starter).
    void setDialogSetup(std::function<void(VQueueProgressDialog*)> setup) { dialogSetup = std::move(setup); }

  signals:
    void newConnection(LocalConnection* conn);

  public slots:
    void openQueue();
    void findQueue();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void refreshStatus();

    VConfigurationContext* configuration;
    LocalConnection* link = nullptr;
    QLabel* status;
    QPushButton* openQueueButton;
    QPushButton* findQueueButton;
    std::function<void(VQueueProgressDialog*)> dialogSetup;
};
