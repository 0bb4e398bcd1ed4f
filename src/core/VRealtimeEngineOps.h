// What the realtime view's drops, Shift-clicks and context menu need of the engine scene
// itself: material checks and variants, the box of the model under a part, and the two
// diagnostic probes of a pixel. The view reaches the engine only through these.
#pragma once

class VContext;

class VRealtimeEngineOps
{
  public:
    // How many entries a NURBS dump lists at most.
    static constexpr int kNurbsDumpLimit = 200;

    // The engine scene has a material of that id.
    static bool materialExists(VContext* context, int materialId);
    // A library material: pasting it always gives the part a copy, never the material itself.
    static bool isLibraryMaterial(VContext* context, int materialId);
    // A clone of the material under a unique copy name that takes over the part material's
    // four texture maps (keepTextures) and labels (keepLabels); the dragged material itself is
    // left unchanged. -1 when the engine gives no copy name or no clone (no variant then).
    static int materialVariant(VContext* context, int materialId, int partMaterialId, bool keepTextures,
                               bool keepLabels);
    // A copy of the material in the realtime scene under a unique copy name, for a preview on
    // the view that must not wear (and so change) a library's own material; -1 when none.
    static int previewCopy(VContext* context, int materialId);
    // Frees a material made for a preview once it is taken back: removed from the realtime
    // scene on the render thread, after the assignments posted before it have run.
    static void releasePreviewMaterial(VContext* context, int materialId);
    // The world box of the model a part belongs to: its nearest enclosing one-unit group, else
    // its nearest model group, else the part itself. False when the object is unknown or has
    // no box.
    static bool modelBox(VContext* context, int objectId, double min[3], double max[3]);
    // Traces the pixel's primary ray with rendering paused and logs the colour, the hit object
    // and material, and the texture coordinates with their derivative vectors.
    static void logProbe(VContext* context, int x, int y);
    // Logs the NURBS data of the object under the pixel ("Object is not NURBS" otherwise).
    static void dumpNurbs(VContext* context, int x, int y);
};
