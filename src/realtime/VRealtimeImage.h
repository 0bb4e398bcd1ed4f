// The realtime view's link to the render API's progressive frames: polls for a newly
// published frame, draws it with OpenGL, reads the shown frame back for screenshots, and
// turns the view's mouse, wheel, gesture and 3D-mouse input into camera navigation, clicks
// and selection. Lives on the GUI thread; the realtime scene drives it.
#pragma once
#include "tvkRT_api.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMimeData;
class QPanGesture;
class QPinchGesture;
class QWidget;
class VPluginCameraProxy;
class VContext;
class VFloatImagePipeline;
class VNode;
class VRealtimeContext;
class space_navigator_device;

class VRealtimeImage : public QObject
{
    Q_OBJECT

  public:
    VRealtimeImage(VContext* context, QWidget* parent);
    ~VRealtimeImage() override;

    // ---- frames (GL context current for the GL calls) ----
    // Once, on the first paint.
    void initializeGL();
    // The view's new pixel size: camera and render resolution follow; held frames are dropped.
    // The image keeps to the largest realtime size and is drawn scaled to the view.
    void resize(int width, int height);
    // The one mapping from a view position (scene pixels) to the image pixel under it, for
    // everything that asks the renderer or the camera about a place in the view.
    QPoint imagePixel(const QPoint& viewPosition) const;
    // Draws the frame over the whole view; the framebuffer has `pixelRatio` pixels to a view pixel.
    void paint(double pixelRatio = 1.0);
    // The shown frame (no display transform) encoded in the format, scaled to fit inside the
    // size unless that has a negative side. With the stereoscopic mode on and the renderer in
    // stereo, both eyes side by side at twice the width, the right eye on the left (for crossed
    // viewing). False without a GL context or when encoding fails.
    bool grabFrame(QByteArray& out, const QSize& size, const char* format);
    // The encoder quality a screenshot uses: "PNG" takes one less than configured.
    static int screenshotQuality(const char* format, int configured);

    bool isGlReady() const { return glReady; }
    bool isFloatCapable() const { return floatCapable; }
    // The float pipeline, null while the view runs the 8-bit path.
    VFloatImagePipeline* floatPipeline() const { return pipeline.get(); }
    // The image's size in pixels (the render resolution), and the view's it is drawn over.
    int viewWidth() const { return width; }
    int viewHeight() const { return height; }
    QSize shownSize() const { return QSize(shownWidth, shownHeight); }
    // The frame the next paint draws (null when none), and its size as the render API gave it.
    const unsigned char* currentByteFrame() const { return byteFrame; }
    const float* currentFloatFrame() const { return floatFrame; }
    tvkRT_frame_size currentFrameSize() const { return frameSize; }
    // Whether the view shows a frame rendered at its own size: just after a resize it goes on
    // showing the last frame scaled until one of the new size is drawn.
    bool showsFrameOfViewSize() const;

    // ---- input (scene pixels, Qt button and modifier bits); true when used ----
    bool mousePress(int x, int y, int buttons, int modifiers);
    bool mouseMove(int x, int y, int buttons, int modifiers);
    bool mouseRelease(int x, int y, int buttons, int modifiers);
    bool mouseDoubleClick(int x, int y, int buttons, int modifiers);
    void wheel(int delta, int modifiers);
    void panGesture(QPanGesture* gesture);
    void pinchGesture(QPinchGesture* gesture);
    // The camera mode a drag with these buttons and modifiers makes (0: none).
    int navigationMode(int buttons, int modifiers) const;
    int currentNavigationMode() const { return mode; }

    // ---- drags of library items, and materials by Shift-click (scene pixels) ----
    // The view takes environment and backplate images, and library and in-project materials.
    bool dragEnter(const QMimeData* data, const QPoint& position);
    // Previews a dragged material on the part under the position (and the parts sharing its
    // material) as one undo group that the next part, the leave or the drop takes back.
    bool dragMove(const QMimeData* data, const QPoint& position);
    bool dragLeave(const QMimeData* data, const QPoint& position);
    bool drop(const QMimeData* data, const QPoint& position);
    // The material of the part under the position becomes the copied one; 0 (nothing copied)
    // on the background.
    int copyMaterialAt(const QPoint& position);
    // The copied material onto the part under the position: a copy of it on a part (the
    // material itself on a unit); the linked paste shares it unless it is a library material.
    void pasteMaterialAt(const QPoint& position);
    void pasteLinkedMaterialAt(const QPoint& position);
    // The material a drag shows at the moment (-1: no preview).
    int previewedMaterial() const { return previewMaterial; }
    // The keyboard modifiers held now (tests answer them; the application's by default).
    std::function<Qt::KeyboardModifiers()> keyboardModifiers;

    // A camera-input device of a plug-in: the view follows its motion and tells it the camera.
    void addCameraProxy(VPluginCameraProxy* proxy);
    const QList<VPluginCameraProxy*>& cameraProxies() const { return proxies; }

  signals:
    void box_select(int x1, int y1, int x2, int y2);
    void updateImage();

  public slots:
    // The one text a drag of that format carries (empty when it carries none).
    QString getName(const QMimeData* data, QString format);
    // The material id a drag of that format carries: -1 unless the text is a decimal number.
    int getMaterialId(const QMimeData* data, QString format);
    void check_for_new_frame(int timer_interval);
    void space_navigator_input(double rotX, double rotY, double rotZ, double transX, double transY,
                               double transZ);
    void space_navigator_fit();
    void onRotationTranslation(float rotX, float rotY, float rotZ, float transX, float transY, float transZ);
    void onAbsoluteView(float posX, float posY, float posZ, float dirX, float dirY, float dirZ, float upX,
                        float upY, float upZ);
    // The camera changed: every camera proxy hears its position, direction and up vector.
    void onCameraUpdated();

  private:
    void connectCameraProxies();
    bool floatPathActive() const;
    // Pixel coordinates over the whole view, no texture or depth test: the 8-bit frame and the
    // overlay draw in it.
    void setPixelState(int targetWidth, int targetHeight);
    // The render API is going: its published frames are no longer there to draw.
    void dropFrames();
    // The two views of a stereo frame; a frame of one view holds the left one only.
    enum class Eye { Left, Right };
    // Draws the frame (the eye's view of it) filling a target of that size.
    void paintAt(int targetWidth, int targetHeight, Eye eye = Eye::Left);
    // Where the eye's view starts in the current frame; null when the frame has no such view.
    const unsigned char* byteView(Eye eye) const;
    const float* floatView(Eye eye) const;
    void drawByteFrame(const unsigned char* frame, int targetWidth, int targetHeight);
    void drawFloatFrame(const float* frame, int targetWidth, int targetHeight);
    void setFloatLook();
    void uploadLookupWhenNew();
    void restartPoll(int intervalMs, bool pollNow);
    bool pickSelect(int x, int y, bool toggle);
    // The Shift-clicks of a release that neither navigated nor drew a band.
    void materialClick(int modifiers);
    // Takes back the applied drag preview (its own undo group only).
    void takeBackPreview();
    void paste(const QPoint& position, bool linked);
    // The part under a view position.
    VNode* nodeAt(const QPoint& viewPosition) const;
    // The dragged material (-1 none or unknown) and whether it comes from the project.
    int draggedMaterial(const QMimeData* data, bool* inProject);
    int variantFor(int materialId, int partMaterialId);
    void clearSelection();

    VContext* context;
    VRealtimeContext* realtime;
    space_navigator_device* spaceMouse = nullptr;
    QList<VPluginCameraProxy*> proxies; // not owned

    int width = 0;
    int height = 0;
    int shownWidth = 0;
    int shownHeight = 0;

    // Input state.
    bool pressed = false;
    bool moved = false;
    bool environmentRotating = false;
    int mode = 0;
    QPoint current;
    QPoint pressPosition;
    int pressButtons = 0;
    int previewMaterial = -1;
    int previewGroup = -1; // the undo group of the applied preview
    // The previewed material was made for the preview (a library material's copy or a
    // variant) and goes when the preview does.
    bool previewOwned = false;
    // The library material whose copy the preview shows (-1 for a variant or none): a drop of
    // the same material gives the parts that copy rather than a second one.
    int previewCopySource = -1;

    bool floatCapable = false;
    bool glReady = false;
    std::unique_ptr<VFloatImagePipeline> pipeline;
    bool pipelineSizePending = false; // the view's size reaches the pipeline at the next paint
    // The profile load whose lookup table the pipeline holds (-1: none), and the table's room.
    int uploadedProfile = -1;
    std::vector<float> lookupTable;
    // The published buffers the next paint draws; the render API keeps them unchanged until a
    // later publication was consumed.
    const float* floatFrame = nullptr;
    const unsigned char* byteFrame = nullptr;
    tvkRT_frame_size frameSize;
    // The render API went away with its frames, and no frame came since.
    bool showsNothing = false;
};
