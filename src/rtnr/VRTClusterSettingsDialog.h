// The clusters of the render network: the cluster names, the slaves of the chosen cluster and
// the slaves known to the network. The dialog keeps no connection: it asks and reports through
// its signals and takes the answers through its slots; its host connects both to the network
// queue program, which keeps the clusters. A slave is known by its MAC value, a cluster by name.
#pragma once
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QTimer>
#include <QVariant>

class QComboBox;
class QLabel;
class QListWidget;

class VRTClusterSettingsDialog : public QDialog
{
    Q_OBJECT

  public:
    explicit VRTClusterSettingsDialog(QWidget* parent = nullptr);
    ~VRTClusterSettingsDialog() override;

    QComboBox* clusterBox() const { return clusters; }
    QListWidget* clusterSlavesList() const { return clusterSlaves; }
    QListWidget* availableSlavesList() const { return availableSlaves; }
    QLabel* messageLabel() const { return message; }
    QTimer& messageTimer() { return messageClear; }

  signals:
    void clusterDetailsRequest(const QString& clusterName);
    void createCluster(const QString& clusterName);
    void removeCluster(const QString& clusterName);
    void saveCluster(const QString& clusterName, const QList<QVariant>& slaves);

  public slots:
    void onClusterDetailsReceived(const QString& clusterName, const QStringList& slaveNames,
                                  const QList<QVariant>& slaveMacs);
    void onClusterListReceived(const QStringList& clusterNames);
    void onSlaveListReceived(const QStringList& slaveNames, const QList<QVariant>& slaveMacs);
    void onClusterSettingsMessage(const QString& msg, const QString& clusterName);
    void requestSlaveListForCluster(const QString& name);
    void removeSlaveFromCluster();
    void addSlaveToCluster();
    void createCluster();
    void deleteCluster();
    void saveCluster();
    void removeMessageText();

  private:
    void warnNoCluster();

    QComboBox* clusters;
    QListWidget* clusterSlaves;
    QListWidget* availableSlaves;
    QLabel* message;
    QTimer messageClear;
};
