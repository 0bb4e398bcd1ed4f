// The thumbnails of the materials the open scene uses (the in-project materials): rendered
// off the GUI thread in batches, 128 x 128 each, kept as pixmaps by material id for the
// material editor and the in-project material views, and the signals that tell those views
// what to show and when to rebuild.
#pragma once
#include "VRenderSphereThread.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

class VContext;

class VProjectMaterialModel : public QObject
{
    Q_OBJECT

  public:
    // Delay between the first shown frame of a new render API and the refresh of the views.
    static constexpr int kSceneSettleMs = 500;

    explicit VProjectMaterialModel(VContext* context);
    ~VProjectMaterialModel() override;

    // Queues a thumbnail; all requests of one event-loop pass render as one batch.
    void requestThumbnail(int id);
    void renderThumbnails(const QSet<int>& ids);
    // The cached thumbnail (owned by the model), or null after asking for it to be rendered.
    QPixmap* thumbnail(int id);
    void refreshMaterials(const QObject* view, bool showAll);
    // Renames through a manager of its own; false (and no signal) when the name is refused.
    bool renameMaterial(int id, const QString& name);
    // Makes the nodes that use these materials the selection and marks their scene-tree rows.
    void selectPartsWithMaterials(const QList<int>& ids);
    void registerView(const QObject* view);
    bool viewNeedsRefresh(const QObject* view) const;

    // Ids of the materials live objects and instances show, ascending, each once.
    std::vector<int> usedMaterialIds() const;
    bool isRendering() const { return renderThread != nullptr; }
    const QSet<int>& pendingThumbnails() const { return pendingIds; }
    const QSet<int>& renderingThumbnails() const { return renderingIds; }
    bool showsAllMaterials() const { return showAllMaterials; }
    bool renderedFrameSeen() const { return hasRenderedFrame; }
    // How the settle delay after the first frame is waited for (tests run it at once or
    // keep it); the default is a single-shot timer of kSceneSettleMs.
    void setSceneSettleScheduler(std::function<void(std::function<void()>)> scheduler)
    {
        settleScheduler = std::move(scheduler);
    }

  signals:
    void materialUpdated(int mat_id, QPixmap* px);
    void openProgress(int nitems);
    void progress(int p);
    void closeProgress();
    void refreshView();
    void materialRenamed(int mat_id, const QString& newName);
    void materialDeleted(int mat_id);
    void promptToViewInprojectMaterials(int nMaterials);
    void clearSceneTreeSelection();
    void showSceneTree();

  public slots:
    void stopRendering(const QObject* view);
    void stopRendering() { stopRendering(nullptr); }
    void finishedRendering();
    void newSphere(int matId, VSphereBuffer imageBuffer, int previewWidth, int previewHeight);
    void clearSpheres();
    void removeMaterial(int mat_id);
    void newInprojectMaterial(int mat_id);
    void inprojectRefresh();
    void sceneUpdated();
    void setHasRenderedFrame();
    void clearHasRenderedFrame() { hasRenderedFrame = false; }
    void refreshSingleTimerEvent();

  private:
    void markAllViewsStale();

    VContext* context;
    QTimer refreshTimer;
    QMap<int, QPixmap*> thumbnails;
    QSet<int> pendingIds;
    QSet<int> renderingIds;
    VRenderSphereThread* renderThread = nullptr;
    QMap<const QObject*, bool> staleViews;
    bool hasRenderedFrame = false;
    bool showAllMaterials = false;
    std::function<void(std::function<void()>)> settleScheduler;
};
