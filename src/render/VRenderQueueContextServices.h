// The queue page's services over the application context: what the render dialog hands the page
// it creates, `new VRenderQueueTab(std::make_unique<VRenderQueueContextServices>(context))`.
#pragma once
#include "VRenderQueueServices.h"

class VContext;

// Adapter between the abstract services the page knows and the application context, so that the
// page itself needs no application headers. It holds no state besides the context pointer, and its
// overrides look their answers up anew at each call.
class VRenderQueueContextServices : public VRenderQueueServices
{
  public:
    explicit VRenderQueueContextServices(VContext* context) : context(context) {}

    QString queueFolder() const override;
    VRender_parm currentRecord() const override;
    void currentTurntableSettings(VVRSettings& settings) const override;
    QStringList currentTextureFiles() const override;
    VVRFtpSettings configuredFtp() const override;
    bool readJobTurntableSettings(const QString& scene, VVRSettings& settings) const override;
    std::optional<bool> deployTurntable(const VVRSettings& settings, const VVRFtpSettings& target) override;
    bool renderPaused() const override;
    void setRenderPaused(bool paused) override;
    void log(const QString& text, int level) override;
    VPixmapCache* pixmapCache() const override;
    QString renderProgram() const override;
    bool queueProgramInstalled() const override;

  private:
    // Not owned: the class never deletes it, and the context must outlive this object, since
    // almost every method goes through it.
    VContext* context;
};
