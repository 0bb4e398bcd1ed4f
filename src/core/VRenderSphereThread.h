// Renders the 128 x 128 preview spheres of one batch of materials through the render API's
// material-preview mode, then ends. The pictures travel to the GUI thread in shared buffers,
// which free themselves even when a queued delivery is dropped.
#pragma once
#include <QMetaType>
#include <QSet>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

class tvkRT_api;

using VSphereBuffer = std::shared_ptr<const std::vector<unsigned char>>;
Q_DECLARE_METATYPE(VSphereBuffer)

class VRenderSphereThread : public QThread
{
    Q_OBJECT

  public:
    static constexpr int kSize = 128;

    // The API is taken on the GUI thread when the batch starts; null ends the batch at once.
    VRenderSphereThread(const QSet<int>& ids, tvkRT_api* api);

    // Asked by the GUI thread; the worker looks between two pictures.
    void requestStop() { stopRequested.store(true); }
    bool stopWasRequested() const { return stopRequested.load(); }

  signals:
    // The buffer holds B, G, R, A per pixel, rows top to bottom (a 32-bit ARGB image).
    void newSphere(int matId, VSphereBuffer imageBuffer, int previewWidth, int previewHeight);
    void progress(int p);

  protected:
    void run() override;

  private:
    QSet<int> materialIds;
    tvkRT_api* api;
    std::atomic<bool> stopRequested{false};
};
