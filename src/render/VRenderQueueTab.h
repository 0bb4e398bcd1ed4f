// The Queue page of the render dialog: the jobs kept in the queue folder's "q.xml" with their job
// scenes, which the user enables, reorders and deletes, and which are rendered one after another
// by child processes of the program ("-render -remove <job scene>"). It also takes over the jobs
// the render API announces in "q.ext" and builds the records sent to the network queue.
#pragma once
#include "VRenderQueueJob.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QProgressDialog;
class QToolButton;
class QTreeWidgetItem;
class VRenderQueueServices;
class VRenderQueueTreeWidget;
struct QueueJobExtended;

class VRenderQueueTab : public QWidget
{
    Q_OBJECT

  public:
    explicit VRenderQueueTab(std::unique_ptr<VRenderQueueServices> services, QWidget* parent = nullptr);
    ~VRenderQueueTab() override;

    // Re-reads "q.xml" and rebuilds the list; with importList, first takes over "q.ext".
    void updateList(bool importList);
    void selectLastJob();
    // The network records of the selected jobs; maximum-time jobs are refused and deselected.
    QList<QueueJobExtended> buildNetworkJobs();
    // Drops the selected jobs after the network queue took them; their job scenes stay.
    void removeSelected();
    void setSendToNetworkEnabled(bool enabled);

    const QList<VRenderQueueJob>& jobs() const { return queue; }
    VRenderQueueTreeWidget* list() const { return tree; }
    QToolButton* button(int index) const { return buttons.value(index); }
    QProgressDialog* progressDialog() const;
    QWidget* toolTipWindow() const { return tip; }

    enum ButtonIndex { AddButton, SendButton, DeleteButton, UpButton, DownButton };

  signals:
    void addJob();
    void addNetworkJob();
    // Processing: a job's child process started; a progress dialog was opened.
    void jobStarted(const QString& file);
    void progressShown(QProgressDialog* dialog);

  public slots:
    void processAction();

  protected slots:
    void itemChanged(QTreeWidgetItem* item, int column);
    void deleteAction();
    void moveUp();
    void moveDown();
    void updateList();
    void showToolTip(QTreeWidgetItem* item);
    void hideToolTip();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    enum class ChildResult { Rendered, Failed, Cancelled };

    // False after a read error or without a queue folder.
    bool readQueueFile();
    bool reload(bool importList);
    bool writeQueueFile();
    void importVRJobList(const QString& path);
    VRenderQueueJob describeImportedJob(const QString& file) const;
    QPixmap jobIcon(const QString& file) const;
    void addItem(const VRenderQueueJob& job);
    void setItemChangeTracking(bool on);
    QTreeWidgetItem* itemOf(const QString& file) const;
    qsizetype indexOf(const QString& file) const;
    void move(bool up);

    void openProgress(int maximum, int value, bool framed);
    ChildResult runChild(const VRenderQueueJob& job, int done);
    bool confirmCancel(int done);
    void finishJob(const VRenderQueueJob& job);
    void deployTurntable(const VRenderQueueJob& job);

    std::unique_ptr<VRenderQueueServices> services;
    QList<VRenderQueueJob> queue;
    VRenderQueueTreeWidget* tree = nullptr;
    QList<QToolButton*> buttons;
    QPointer<QProgressDialog> progress;
    QPointer<QWidget> tip;
    bool tracking = false;
};
