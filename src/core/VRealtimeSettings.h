// The realtime settings the user edits: each is read from the current render API, recorded for
// undo, written back and announced through the render context's signals, which the windows
// connect. Performance mode swaps a set of quality settings for cheap ones and back.
#pragma once
#include <QString>

#include <cstdint>

class VContext;
class VRenderContext;
class tvkRT_api;
struct tvkRT_settings;

class VRealtimeSettings
{
  public:
    VRealtimeSettings(VContext* context, VRenderContext* render);

    QString environmentImage();
    float environmentBrightness();
    float environmentRotation();
    void imageGammaBrightness(float& gamma, float& brightness);
    bool sharpShadows();
    bool flattenGround();

    void setBackplateVisible(bool visible);
    void setEnvironmentVisible(bool visible);
    void setEnvironmentBrightness(float val);
    void setImageGammaBrightness(float gamma, float brightness);
    void setSharpShadows(bool val);
    void setFlattenGround(bool val);
    void toggleDetailedIndirectIllumination();
    void setNURBSRendering(bool on);
    bool setEnvironmentImage(const QString& path, bool forceReload);
    bool setBackplate(const QString& path);
    void rotateEnvironment(float degrees, bool fast, bool notify);
    void resetEnvironmentRotation();
    // The edit of a page that keeps its own copies of the settings: `saved` (the values last
    // applied) goes into an undo element of `undoType` under `mask`, the mask's fields of
    // `edited` go to the current API, and `saved` becomes `edited`. A step joined to the
    // previous one gets a scratch element, so the values from before the step's first edit stay.
    void applySettingsEdit(int undoType, uint32_t mask, const tvkRT_settings& edited, tvkRT_settings& saved);

    void setPerformanceMode(bool on);
    void resetPerformanceMode();
    bool performanceMode() const { return performance; }

  private:
    tvkRT_api* api() const;
    // Reads one setting, records it for undo (when asked) and writes the new value.
    template <typename Apply> void changeSetting(uint32_t mask, bool recordUndo, Apply apply);

    VContext* context;
    VRenderContext* render;
    bool performance = false;
    // Swapped in and out by performance mode.
    struct Quality {
        bool sharpShadows = false;
        bool groundShadows = false;
        bool indirectIllumination = false;
        bool groundReflections = false;
        bool groundIllumination = false;
        bool focusedCaustics = false;
        int rayBounces = 2;
    } saved;
};
