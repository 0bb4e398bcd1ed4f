/*
 * Polls the session master on a timer and rebuilds the slave table from its figures at each tick,
 * while the boxes and buttons pass the user's choices straight to it. The timer runs from
 * showEvent to closeEvent. The master pointer may be null at any time: a tick then empties the
 * display and a click changes nothing beyond the box itself. Since the pointer is used without
 * ownership, whoever set it must reset it before the master is destroyed.
 */
#include "VRealtimeNetworkDiagnosticsDialog.h"

#include "RTNetwork.h"
#include "RTSlave.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace
{

constexpr int kRefreshMs = 1000;

// Builds a row that belongs to no table yet; the caller must insert it into one, which then owns
// it. The column numbers must keep the order of the header labels set in the constructor.
QTreeWidgetItem* rowOf(const RTSlave& slave)
{
    auto* row = new QTreeWidgetItem;
    row->setText(0, slave.peerAddress());
    row->setText(1, QString::number(slave.cores));
    row->setText(2, QString::number(double(slave.fps), 'f', 2));
    row->setText(3, QString::number(uint(slave.frames)));
    row->setText(4, QString::number(slave.band().yMin));
    // The band's end is the first row after it.
    row->setText(5, QString::number(slave.band().yMax));
    row->setText(6, QString::number(double(slave.latency), 'f', 1));
    return row;
}

} // namespace

VRealtimeNetworkDiagnosticsDialog::VRealtimeNetworkDiagnosticsDialog(QWidget* parent)
    : QDialog(parent), syncFrames(new QCheckBox(tr("Synchronize frames"), this)),
      autoLoadBalance(new QCheckBox(tr("Auto load balance"), this)),
      showRegions(new QCheckBox(tr("Show Regions"), this)),
      loadBalance(new QPushButton(tr("Load balance"), this)), fps(new QLabel(this)),
      table(new QTreeWidget(this))
{
    // The boxes are connected through clicked, which setChecked does not emit, so ticking the box
    // here calls no handler.
    autoLoadBalance->setChecked(true);
    // The name the real-input tests find the slaves' table by.
    table->setObjectName(QStringLiteral("NetworkSlaves"));
    table->setSortingEnabled(true);
    table->setHeaderLabels(
        {tr("IP"), tr("Cores"), tr("FPS"), tr("Frame #"), tr("Y-start"), tr("Y-end"), tr("Latency")});
    timer.setInterval(kRefreshMs);

    auto* layout = new QGridLayout(this);
    layout->setColumnStretch(0, 1);
    layout->addWidget(syncFrames, 0, 0);
    layout->addWidget(showRegions, 1, 0);
    layout->addWidget(fps, 1, 2);
    layout->addWidget(autoLoadBalance, 2, 0);
    layout->addWidget(loadBalance, 3, 0);
    layout->addWidget(table, 4, 0, 1, 3);

    connect(&timer, &QTimer::timeout, this, &VRealtimeNetworkDiagnosticsDialog::onStatisticsTimeout);
    connect(showRegions, &QCheckBox::clicked, this,
            &VRealtimeNetworkDiagnosticsDialog::onSlaveRegionsClicked);
    connect(syncFrames, &QCheckBox::clicked, this, &VRealtimeNetworkDiagnosticsDialog::onSyncFramesClicked);
    connect(loadBalance, &QPushButton::clicked, this, &VRealtimeNetworkDiagnosticsDialog::onLoadBalance);
    connect(autoLoadBalance, &QCheckBox::clicked, this,
            &VRealtimeNetworkDiagnosticsDialog::onEnableLoadBalancingClicked);
}

VRealtimeNetworkDiagnosticsDialog::~VRealtimeNetworkDiagnosticsDialog() = default;

void VRealtimeNetworkDiagnosticsDialog::onStatisticsTimeout()
{
    // Without a session the old figures are removed, so those of an ended session don't stay on
    // show as if they were current.
    if (!master) {
        fps->clear();
        table->clear();
        return;
    }
    // Padded to at least six characters with two decimals, so 59.94 is shown with one blank before
    // it.
    fps->setText(tr("FPS: %1").arg(double(master->averageFps()), 6, 'f', 2));
    const QList<RTSlave*> slaves = master->slaves();
    // Rows are added unsorted and sorted once, so the user's sort column holds.
    const bool sorting = table->isSortingEnabled();
    // With sorting left on, the table would keep ordering rows as they go in. The flag is put back
    // at the end to what it was, which sorts the finished rows once.
    table->setSortingEnabled(false);
    // This deletes the old items, so a pointer to a row must not be kept from one tick to the
    // next.
    table->clear();
    QList<QTreeWidgetItem*> rows;
    for (const RTSlave* slave : slaves)
        rows.append(rowOf(*slave));
    table->insertTopLevelItems(0, rows);
    table->setSortingEnabled(sorting);
}

void VRealtimeNetworkDiagnosticsDialog::onSlaveRegionsClicked()
{
    if (master)
        master->setShowRegions(showRegions->isChecked());
}

void VRealtimeNetworkDiagnosticsDialog::onSyncFramesClicked()
{
    if (master)
        master->setSyncFrames(syncFrames->isChecked());
}

void VRealtimeNetworkDiagnosticsDialog::onLoadBalance()
{
    if (master)
        master->refresh_loadbalance(true);
}

void VRealtimeNetworkDiagnosticsDialog::onEnableLoadBalancingClicked()
{
    // Written straight into the master's member, unlike the other switches, which go through its
    // methods.
    if (master)
        master->autoLoadBalance = autoLoadBalance->isChecked();
}

void VRealtimeNetworkDiagnosticsDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape is sent through close() so that closeEvent runs and stops the timer; the base class
    // would reject the dialog instead.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void VRealtimeNetworkDiagnosticsDialog::closeEvent(QCloseEvent* event)
{
    timer.stop();
    hide();
    event->accept();
}

void VRealtimeNetworkDiagnosticsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    timer.start();
    // Fills the table at once; otherwise the first figures would come only when the timer first
    // fires, a second after opening.
    onStatisticsTimeout();
}
