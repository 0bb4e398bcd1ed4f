// What the realtime view's overlay needs of the engine scene: the engine camera as OpenGL
// projects it, the parts' triangle meshes with their world matrices, the light sources with
// their emission around them, and the environment's size. The view reaches the engine only
// through these; the projection helpers are plain math the overlay and the box selection share.
#pragma once
#include <QMatrix4x4>
#include <QRectF>

#include <cstdint>
#include <vector>

class VContext;

// The engine camera with the clipping planes that enclose the scene.
struct VOverlayCamera {
    double eye[3] = {0.0, 0.0, -10.0};
    double direction[3] = {0.0, 0.0, 1.0};
    double up[3] = {0.0, 1.0, 0.0};
    bool orthographic = false;
    double window[4] = {-1.0, 1.0, -1.0, 1.0}; // left, right, bottom, top
    double halfAngle = 22.5;                   // mean of the two horizontal half-angles, degrees
    double nearPlane = 0.1;
    double farPlane = 100.0;
};

// One part's triangles as the engine holds them, placed by its world matrix.
struct VOverlayMesh {
    std::vector<float> vertices;       // 3 per point, in the object's own coordinates
    std::vector<uint32_t> triangles;   // 3 per triangle
    std::vector<int> triangleMaterial; // material id per triangle (-1 for none)
    int materialSlots = 0;             // how many materials the object carries
    int vertexTotal = 0;
    int triangleTotal = 0;
    double world[16]; // column-major, as glLoadMatrixd takes it
    int vertexCount() const { return vertexTotal; }
    int triangleCount() const { return triangleTotal; }
};

// A light source the overlay marks.
struct VOverlayLight {
    enum Kind : int { Other = 0, Ies = 1, Point = 2 };
    int objectId = 0;
    Kind kind = Other;
    double centre[3] = {0.0, 0.0, 0.0}; // of the object's box, own coordinates
    double world[16];                   // column-major
    double scale = 1.0;                 // the world matrix's largest scale factor
    // Emission sampled at 10 elevations by 20 azimuths (elevation-major); IES lights only.
    std::vector<float> emission;
};

class VOverlayScene
{
  public:
    static constexpr int kElevations = 10;
    static constexpr int kAzimuths = 20; // 360/19 degrees apart: the last repeats the first

    // The engine camera with near and far planes around the scene's box; false without one.
    static bool camera(VContext* context, VOverlayCamera& out);
    // The mesh of a part's engine object; false when the object or its mesh is missing.
    // Without arrays only the counts, the material count and the world matrix are filled.
    static bool objectMesh(VContext* context, int objectId, VOverlayMesh& out, bool withArrays = true);
    // Whether the engine knows the object.
    static bool objectExists(VContext* context, int objectId);
    // The scene's light-emitting objects that have a node in the scene tree.
    static std::vector<VOverlayLight> lights(VContext* context);
    // The environment's size (0 without a render API).
    static double environmentSize(VContext* context);
    // Whether NURBS parts render with their own surfaces.
    static bool nurbsRendering(VContext* context);

    // The camera's projection over a view of width x height pixels; a pick rectangle (GL window
    // pixels, origin bottom left) narrows it to that rectangle, at least 1 pixel each way.
    static QMatrix4x4 projection(const VOverlayCamera& camera, int width, int height,
                                 const QRectF* pick = nullptr);
    // The camera's view matrix (eye along the direction, with the up vector).
    static QMatrix4x4 view(const VOverlayCamera& camera);
    static QMatrix4x4 matrix(const double columnMajor[16]);
    // True when a triangle given in clip coordinates keeps some area inside all six planes.
    static bool triangleInside(const QVector4D& a, const QVector4D& b, const QVector4D& c);
    // True when any triangle of the mesh lies inside the frustum of projection x view.
    static bool meshTouches(const VOverlayMesh& mesh, const QMatrix4x4& projectionView);
    // The ground grid's line spacing for a half size (0 for none).
    static double groundGridSpacing(double halfSize);
};
