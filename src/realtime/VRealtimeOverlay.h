// What the realtime view draws over the ray-traced frame, and the mouse routing to the
// render-region box and the tools that float over it. OpenGL layers after the frame: the
// selection outline with light markers and pivot dots, the move gizmo, the perspective
// matcher's lines, the ground grid, the composition grid and the axis legend. Painter layers
// in the foreground: banners, the popup message, the heads-up display, status icons, the
// render-region box, the rubber band and the perspective matcher's axis letters.
#pragma once
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QPainter;
class VContext;
class VMoveControl;
class VMoveGizmo;
class VNode;
class VPerspectiveControl;
class VPerspectiveDrawing;
class VPerspectiveProgressDialog;
struct VOverlayLight;
struct VOverlayMesh;

// What lies under a point of the render-region box.
enum VRealtimeRegionHit : int {
    RegionOutside = 0,
    RegionInside = 1,
    RegionTopLeft = 2,
    RegionTopRight = 3,
    RegionBottomLeft = 4,
    RegionBottomRight = 5,
    RegionTop = 6,
    RegionBottom = 7,
    RegionLeft = 8,
    RegionRight = 9,
};

class VRealtimeOverlay : public QObject
{
    Q_OBJECT

  public:
    explicit VRealtimeOverlay(VContext* context);
    ~VRealtimeOverlay() override;

    void initGL();
    void resize(int width, int height);
    // The overlay's OpenGL layers, inside the scene's native painting; the framebuffer has
    // `pixelRatio` pixels to a view pixel.
    void draw3D(double pixelRatio = 1.0);
    // The painter layers over everything, in view pixels.
    void paintForeground(QPainter* painter, const QSize& viewSize);
    // The view's mouse events that no panel took; true when the region box or a tool used it.
    bool mousePress(int x, int y, int buttons, int modifiers);
    bool mouseMove(int x, int y, int buttons, int modifiers);
    bool mouseRelease(int x, int y, int buttons, int modifiers);

    void setMovePanel(VMoveControl* panel) { movePanel = panel; }
    void setPerspectivePanel(VPerspectiveControl* panel) { perspectivePanel = panel; }
    VMoveGizmo* gizmo() const { return moveGizmo; }
    VPerspectiveDrawing* perspectiveDrawing() const { return perspectiveLines; }
    // How a pick outside painting reaches the view's OpenGL context.
    void setContextAccess(std::function<bool()> makeCurrent, std::function<void()> doneCurrent);
    // Starts the popup's removal after `ms` milliseconds; a single-shot timer unless replaced.
    // The banner a drop hint shows (empty for none); rich text.
    static QString bannerText(int dropHint);
    void setPopupScheduler(std::function<void(int ms)> scheduler)
    {
        schedulePopupRemoval = std::move(scheduler);
    }

    // The region box's state, and what lies under a view point.
    bool regionEnabled() const { return regionOn; }
    QRect regionRect() const { return QRect(QPoint(region[0], region[1]), QPoint(region[2], region[3])); }
    int regionHitTest(const QPoint& point) const;
    // Engine object ids whose meshes sit in graphics buffers.
    std::vector<int> cachedObjects() const;
    // How the last outline was drawn: 0 none, 1 by shader, 2 by stencil.
    int lastOutlineMethod() const { return outlineMethod; }

  public slots:
    void box_select(int x1, int y1, int x2, int y2);
    void setRegionRendering(bool enable, QRect rect);
    void removePopupMessage();

  private:
    bool moveToolTakes() const;
    bool perspectiveToolTakes() const;
    bool boxSelectNode(VNode* node);

    // Painter layers (VRealtimeOverlayPaint.cpp).
    void drawBanner(QPainter* painter, const QString& text, int pointSize, bool top);
    void drawPopupMessage(QPainter* painter);
    void drawHeadsUpDisplay(QPainter* painter);
    void drawStatusIcons(QPainter* painter);
    void drawRegionBox(QPainter* painter);
    void drawRubberBand(QPainter* painter);
    void drawLegendLetters(QPainter* painter);

    // The render-region box (VRealtimeOverlayRegion.cpp).
    void setRegionCursor(int code);
    bool regionDrag(const QPoint& point, int buttons, int modifiers);
    void keepRegionInView();

    // OpenGL layers (VRealtimeOverlayOutline.cpp, VRealtimeOverlayMarkers.cpp).
    bool setupCameraProjection(int left = -1, int top = -1, int right = -1, int bottom = -1);
    void drawSelectionOutline();
    bool outlineAllowed() const;
    void countSelectionGeometry(VNode* node, long long& triangles, long long& vertices);
    void releaseStaleBuffers();
    bool overOutlineLimit(long long triangles, long long vertices) const;
    void initOutlineShaders();
    void drawByShader();
    void drawByStencil();
    void drawNodeMesh(VNode* node, bool pivotDots);
    void drawMesh(const VNode* node, const VOverlayMesh& mesh);
    void drawLightMarkers();
    void drawIesLightMarker(const VOverlayLight& light);
    void drawPointLightMarker(const VOverlayLight& light);
    void drawGroundGrid();
    void drawCameraGrid();
    void drawCoordinateLegend();
    void deleteGlObjects();

    VContext* context;
    VMoveGizmo* moveGizmo = nullptr;
    VMoveControl* movePanel = nullptr;
    VPerspectiveDrawing* perspectiveLines = nullptr;
    VPerspectiveProgressDialog* perspectiveProgress = nullptr;
    VPerspectiveControl* perspectivePanel = nullptr;
    int width = 0;
    int height = 0;
    // Framebuffer pixels to a view pixel while the layers are drawn; picks take view pixels.
    double drawingPixelRatio = 1.0;
    QImage cameraLockIcon;
    QImage performanceIcon;
    QImage nurbsIcon;
    std::function<void(int ms)> schedulePopupRemoval;
    bool popupShown = false;

    bool regionOn = false;
    int region[4] = {-1, -1, -1, -1}; // left, top, right, bottom, inclusive
    QPoint lastRegionPoint;
    int regionDragCode = RegionOutside;

    bool shaderSupport = true;
    bool shadersInitialised = false;
    unsigned fillProgram = 0;
    unsigned edgeProgram = 0;
    std::map<int, unsigned> vertexBuffers;
    std::map<int, unsigned> indexBuffers;
    std::vector<int> outlinedObjects;
    bool buffersCached = false;
    int outlineMethod = 0;
};
