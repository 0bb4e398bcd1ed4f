/*
 * Shows the clusters and slaves it is told about and turns the user's edits into signals. Choosing
 * a cluster asks for its slaves, and the answer fills the left list only if that cluster is still
 * the chosen one. Adding and removing slaves changes just the list on screen; nothing is reported
 * until the save button emits the whole list. List items show a slave's name and carry its MAC
 * value in Qt::UserRole, which is what a save sends.
 */
#include "VRTClusterSettingsDialog.h"

#include "VPromptService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QtDebug>

namespace
{

constexpr int kMessageMs = 3000;

void warn(QWidget* parent, const QString& title, const QString& text)
{
    VPromptService::current().showMessage({VPromptService::Severity::Warning, title, text}, parent);
}

// Replaces the whole content of a list. Both sequences go by position and macs must be at least as
// long as names, because at() does not accept an index past the end; the callers compare the sizes
// first.
void fill(QListWidget* list, const QStringList& names, const QList<QVariant>& macs)
{
    list->clear();
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(names.at(i), list);
        item->setData(Qt::UserRole, macs.at(i));
    }
}

} // namespace

VRTClusterSettingsDialog::VRTClusterSettingsDialog(QWidget* parent)
    : QDialog(parent), clusters(new QComboBox(this)), clusterSlaves(new QListWidget(this)),
      availableSlaves(new QListWidget(this)), message(new QLabel(this))
{
    setWindowTitle(tr("Cluster Settings"));
    clusterSlaves->setSelectionMode(QAbstractItemView::ExtendedSelection);
    availableSlaves->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A single shot clears the message once and then rests until the next message starts it again.
    messageClear.setSingleShot(true);
    messageClear.setInterval(kMessageMs);

    auto* create = new QPushButton(tr("New Cluster"), this);
    auto* remove = new QPushButton(tr("Delete Cluster"), this);
    auto* save = new QPushButton(tr("Save Cluster"), this);
    auto* add = new QPushButton(tr("<< Add"), this);
    auto* take = new QPushButton(tr("Remove >>"), this);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(tr("Cluster:"), this), 0, 0);
    layout->addWidget(clusters, 0, 1);
    layout->addWidget(create, 0, 2);
    layout->addWidget(remove, 0, 3);
    layout->addWidget(new QLabel(tr("Cluster slaves:"), this), 1, 0, 1, 2);
    layout->addWidget(new QLabel(tr("Available slaves:"), this), 1, 3);
    layout->addWidget(clusterSlaves, 2, 0, 3, 2);
    layout->addWidget(add, 2, 2);
    layout->addWidget(take, 3, 2);
    layout->addWidget(availableSlaves, 2, 3, 3, 1);
    layout->addWidget(message, 5, 0, 1, 3);
    layout->addWidget(save, 5, 3);

    connect(&messageClear, &QTimer::timeout, this, &VRTClusterSettingsDialog::removeMessageText);
    connect(clusters, &QComboBox::currentTextChanged, this,
            &VRTClusterSettingsDialog::requestSlaveListForCluster);
    // createCluster and saveCluster are each both a signal with arguments and a slot without;
    // qOverload<>() picks the slot that takes none.
    connect(create, &QPushButton::clicked, this, qOverload<>(&VRTClusterSettingsDialog::createCluster));
    connect(remove, &QPushButton::clicked, this, &VRTClusterSettingsDialog::deleteCluster);
    connect(save, &QPushButton::clicked, this, qOverload<>(&VRTClusterSettingsDialog::saveCluster));
    connect(add, &QPushButton::clicked, this, &VRTClusterSettingsDialog::addSlaveToCluster);
    connect(take, &QPushButton::clicked, this, &VRTClusterSettingsDialog::removeSlaveFromCluster);
}

VRTClusterSettingsDialog::~VRTClusterSettingsDialog() = default;

void VRTClusterSettingsDialog::onClusterDetailsReceived(const QString& clusterName,
                                                        const QStringList& slaveNames,
                                                        const QList<QVariant>& slaveMacs)
{
    // Answers arrive after the request, and the user may have moved on by then. If A was asked for
    // and B is now chosen, the answer for A is dropped, so A's slaves can't be shown, and later
    // saved, under B.
    if (clusterName != clusters->currentText()) {
        qWarning().noquote() << QStringLiteral(
                                    "Cluster details does not correspond to the currently selected "
                                    "cluster. Current: %1, Received: %2")
                                    .arg(clusters->currentText(), clusterName);
        return;
    }
    // Names and MACs are paired by position, so with unequal counts the pairing can't be relied
    // on. The answer is dropped whole and the list stays as it is.
    if (slaveNames.size() != slaveMacs.size()) {
        qWarning().noquote() << QStringLiteral(
                                    "Cluster onClusterDetailsResponse: There's a mismatch between the "
                                    "number of slaves and mac addresses: SlaveCount %1 MacCount %2")
                                    .arg(slaveNames.size())
                                    .arg(slaveMacs.size());
        return;
    }
    fill(clusterSlaves, slaveNames, slaveMacs);
}

void VRTClusterSettingsDialog::onClusterListReceived(const QStringList& clusterNames)
{
    // Both steps can change the current text and so run requestSlaveListForCluster: clearing gives
    // an empty name, and the first name added to the empty box becomes the current one, which asks
    // for its slaves.
    clusters->clear();
    clusters->addItems(clusterNames);
}

void VRTClusterSettingsDialog::onSlaveListReceived(const QStringList& slaveNames,
                                                   const QList<QVariant>& slaveMacs)
{
    if (slaveNames.size() != slaveMacs.size()) {
        qWarning().noquote() << QStringLiteral(
                                    "Cluster onSlaveListReceived: There's a mismatch between the "
                                    "number of slaves and mac addresses: SlaveCount %1 MacCount %2")
                                    .arg(slaveNames.size())
                                    .arg(slaveMacs.size());
        return;
    }
    fill(availableSlaves, slaveNames, slaveMacs);
}

void VRTClusterSettingsDialog::onClusterSettingsMessage(const QString& msg, const QString& clusterName)
{
    message->setText(msg + QLatin1Char(' ') + clusterName);
    // Starting a running timer begins its interval anew, so a second message arriving after 2
    // seconds still gets its full 3.
    messageClear.start();
}

void VRTClusterSettingsDialog::requestSlaveListForCluster(const QString& name)
{
    // The box reports an empty text when it is emptied, and there is no cluster to ask about then.
    if (!name.isEmpty())
        emit clusterDetailsRequest(name);
    clusterSlaves->clear();
}

void VRTClusterSettingsDialog::removeSlaveFromCluster()
{
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returns a separate
    // list of pointers, so the deletions don't disturb the walk over it.
    qDeleteAll(clusterSlaves->selectedItems());
}

void VRTClusterSettingsDialog::addSlaveToCluster()
{
    if (!availableSlaves->currentItem())
        return;
    for (const QListWidgetItem* item : availableSlaves->selectedItems()) {
        // A slave already in the cluster is skipped, compared by its shown name and not by its MAC
        // value. The item stays in the available list either way, since a copy is added rather
        // than the item moved.
        if (!clusterSlaves->findItems(item->text(), Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
            continue;
        auto* added = new QListWidgetItem(item->text(), clusterSlaves);
        // Without the MAC value the copy would look right but be saved as an invalid value.
        added->setData(Qt::UserRole, item->data(Qt::UserRole));
    }
    clusterSlaves->sortItems(Qt::AscendingOrder);
}

void VRTClusterSettingsDialog::createCluster()
{
    // No value means the prompt was cancelled, which ends quietly; an empty string means it was
    // confirmed without a name, which gets a warning below.
    const std::optional<QString> entered =
        VPromptService::current().askText({tr("Enter Cluster name"), tr("Cluster name:"), QString()}, this);
    if (!entered)
        return;
    const QString& name = *entered;
    const QString title = tr("Error in cluster name");
    if (name.isEmpty()) {
        warn(this, title, tr("No cluster name was entered"));
        return;
    }
    // Matches a backslash, slash, double quote, single quote or space anywhere in the name. It is
    // static so that the pattern is built once and not at each call.
    static const QRegularExpression illegal(QStringLiteral("[\\\\/\"' ]"));
    if (name.contains(illegal)) {
        warn(this, title,
             tr("Illegal character entered, please don't use any of the following characters: %1 and "
                "whitespaces")
                 .arg(QStringLiteral("\" \\ / \" '\"")));
        return;
    }
    // The comparison heeds case, so "Farm" and "farm" count as two clusters.
    if (clusters->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) {
        warn(this, title, tr("Cluster already exists, please enter a unique name"));
        return;
    }
    // The signal, not this slot. The box isn't touched here; a new name shows up when
    // onClusterListReceived brings the next list.
    emit createCluster(name);
}

void VRTClusterSettingsDialog::warnNoCluster()
{
    warn(this, tr("Select a cluster"), tr("No cluster have been selected."));
}

void VRTClusterSettingsDialog::deleteCluster()
{
    // The index is -1 when the box is empty or nothing is chosen; the current text would then name
    // no cluster.
    if (clusters->currentIndex() < 0) {
        warnNoCluster();
        return;
    }
    emit removeCluster(clusters->currentText());
}

void VRTClusterSettingsDialog::saveCluster()
{
    if (clusters->currentIndex() < 0) {
        warnNoCluster();
        return;
    }
    // Sends the complete membership in list order, not the changes. An emptied list is sent as
    // well, as a cluster with no slaves.
    QList<QVariant> macs;
    for (int i = 0; i < clusterSlaves->count(); ++i)
        macs.append(clusterSlaves->item(i)->data(Qt::UserRole));
    emit saveCluster(clusters->currentText(), macs);
}

void VRTClusterSettingsDialog::removeMessageText()
{
    message->clear();
}
