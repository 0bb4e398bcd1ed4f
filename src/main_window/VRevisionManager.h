// The revision manager: lists the backup revisions kept beside the current scene file with
// the scene icon of each, reverts the scene file to a chosen one, or deletes them all.
#pragma once
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;
class VContext;
class tvkRT_api;

class VRevisionManager : public QDialog
{
    Q_OBJECT

  public:
    explicit VRevisionManager(QWidget* parent = nullptr, VContext* context = nullptr);

    // The file names of a scene file's revisions ("scene.bip.n" beside it), lowest n first.
    static QStringList listRevisions(const QString& scenePath);
    // The revision number of a revision's file name, or -1 when it is none of the scene's.
    static int revisionNumber(const QString& sceneFileName, const QString& revisionName);

    // The scene's revision number (RTX_REVISION; 1 when unset) and setting it.
    static int sceneRevision(tvkRT_api* api);
    static void setSceneRevision(tvkRT_api* api, int revision);

    // After acceptance: moves the scene file aside as revision n (the scene's revision
    // number) and copies the selected file over it. Returns n + 1, or -1 when nothing is
    // selected or a step failed (the scene file is then left as it was).
    int revertToSelected();

    // Read by tests.
    QListWidget* revisionList() const { return list; }
    QPushButton* revertButton() const { return revert; }
    QLabel* previewLabel() const { return preview; }

  public slots:
    void accept() override;
    void populateRevisions();
    void selectionChanged();
    void deleteAllRevisions();

  private:
    QString scenePath() const;

    VContext* context;
    QPushButton* revert = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* deleteButton = nullptr;
    QListWidget* list = nullptr;
    QLabel* preview = nullptr;
    // Fills the list once the dialog shows (a fill before that makes it unnecessary).
    QTimer* startTimer = nullptr;
};
