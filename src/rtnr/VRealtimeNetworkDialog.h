// The realtime network rendering dialog; the network issue fills it.
#pragma once
#include <QDialog>
#include <QPointer>

class tvkRT_api;

class VRealtimeNetworkDialog : public QDialog
{
    Q_OBJECT

  public:
    VRealtimeNetworkDialog(QWidget* mainWindow, QWidget* renderDialog)
        : QDialog(mainWindow), renderDialog(renderDialog)
    {
    }

    // Not connected to a network queue: the dialog closes.
    void sendSlaveClusterRequest() { close(); }
    void stopSession() {}

  signals:
    void networkRTSessionStarted(tvkRT_api* api);
    void networkRTSessionEnded();

  private:
    // The main window remakes the render dialog after each scene load; this one outlives it.
    QPointer<QWidget> renderDialog;
};
