// The figures of a running realtime network session: a table of the render slaves refreshed
// every second while shown, and the session master's tuning switches. The master is not owned;
// the session dialog gives it and takes it away.
#pragma once
#include <QDialog>
#include <QTimer>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class RTNetwork;

class VRealtimeNetworkDiagnosticsDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VRealtimeNetworkDiagnosticsDialog(QWidget* parent = nullptr);
    ~VRealtimeNetworkDiagnosticsDialog() override;

    void setMaster(RTNetwork* session) { master = session; }
    RTNetwork* currentMaster() const { return master; }

    QCheckBox* syncFramesBox() const { return syncFrames; }
    QCheckBox* autoLoadBalanceBox() const { return autoLoadBalance; }
    QCheckBox* showRegionsBox() const { return showRegions; }
    QPushButton* loadBalanceButton() const { return loadBalance; }
    QLabel* fpsLabel() const { return fps; }
    QTreeWidget* statisticsTable() const { return table; }
    QTimer& statisticsTimer() { return timer; }

  public slots:
    void onStatisticsTimeout();
    void onSlaveRegionsClicked();
    void onSyncFramesClicked();
    void onLoadBalance();
    void onEnableLoadBalancingClicked();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QCheckBox* syncFrames;
    QCheckBox* autoLoadBalance;
    QCheckBox* showRegions;
    QPushButton* loadBalance;
    QLabel* fps;
    QTreeWidget* table;
    QTimer timer;
    RTNetwork* master = nullptr;
};
