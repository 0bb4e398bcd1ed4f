// The perspective matcher of the realtime view: matches the realtime camera to the
// perspective of the backplate. The user drags pairs of lines along families of parallel
// edges in the picture (two families in two-point mode, three in three-point mode); each pair
// meets in a vanishing point, from which the tool derives twist, inclination, focal length
// and, in three-point mode, azimuth, written into the camera context at once. The view draws
// the lines and picks them (a `VPerspectivePicker`); line detection on the backplate finds
// candidate edges to follow.
#pragma once
#include "VCameraRecord.h"

#include <QObject>
#include <QPoint>

#include <vector>

class VContext;
class VNode;
class VPerspectivePicker;
class VPerspectiveProgress;

// One line found in the picture: its ends in picture pixels (row 0 on top), its votes, its
// normal's angle (radians) and distance from the picture's corner, and its direction group.
struct VDetectedLine {
    float x1 = 0.0f;
    float y1 = 0.0f;
    float x2 = 0.0f;
    float y2 = 0.0f;
    int votes = 0;
    float angle = 0.0f;
    float distance = 0.0f;
    int group = 0;
};

// A local maximum of the line accumulator.
struct VHoughPeak {
    int distance = 0; // column: distance + 2 * picture width
    int angle = 0;    // row: half degrees
    float value = 0.0f;
};

// What a solve gives: the levelled vanishing points and the camera, in degrees and
// millimetres; `valid` false when a value is undefined (parallel lines, no view).
struct VPerspectiveSolution {
    bool valid = false;
    bool azimuthSolved = false;
    double vanishing[3][2] = {};
    double focalDistance = 0.0; // in view heights
    double focal = 0.0;         // millimetres for a 35 units wide picture
    double azimuth = 0.0;
    double inclination = 0.0;
    double twist = 0.0;
};

class VPerspectiveTool : public QObject
{
    Q_OBJECT

  public:
    enum Mode : int { Idle = 0, TwoPoint = 1, ThreePoint = 2 };
    static constexpr int kPoints = 12;
    static constexpr int kFirstLineName = 13;
    static constexpr int kMaxLines = 100;
    static constexpr float kMinFocal = 5.0f;
    static constexpr float kMaxFocal = 100.0f;

    explicit VPerspectiveTool(VContext* context);

    // Starts matching: on the active camera, or on a new "Perspective Camera N" when there is
    // none or it is deleted or locked; in two-point mode when the last match ended in it.
    void begin();
    // Keeps the matched camera and ends matching.
    void done();
    // Puts the camera back as it was (or drops the camera made for the match) and ends.
    void cancel();
    void set_two_point();
    void set_three_point();
    // The default lines again, then a solve.
    void reset_lines();
    // Derives the camera from the lines and applies it; nothing while no camera is matched.
    void solve();
    // The realtime view's size in pixels.
    void resize(int width, int height);

    // The view's mouse input while matching; true when the tool used the event. Positions are
    // view pixels, y down; the buttons are not looked at.
    bool mouse_press(const QPoint& pos, int buttons, int modifiers);
    bool mouse_move(const QPoint& pos, int buttons, int modifiers);
    bool mouse_release(const QPoint& pos, int buttons, int modifiers);

    // Finds lines in the picture and groups them by direction; a cancelled detection leaves
    // the lines as they were.
    void detect_lines();
    // Reads the backplate the renderer shows into the picture detection works on (at most
    // 1024 pixels on its longer side); false, with no picture, when there is none.
    bool loadBackplateImage();
    // The picture: three floats per pixel, row 0 on top.
    void setImage(int width, int height, std::vector<float> pixels);
    bool hasImage() const { return imageWidth > 0 && imageHeight > 0; }

    // The view's drawing installs these (not owned; null for none).
    void setPicker(VPerspectivePicker* picker) { elementPicker = picker; }
    void setProgress(VPerspectiveProgress* progress) { detectionProgress = progress; }

    int mode() const { return currentMode; }
    int lastMode() const { return previousMode; }
    bool rotationFree() const { return freeRotation; }
    void setRotationFree(bool on) { freeRotation = on; }
    VNode* matchedCamera() const { return camera; }
    VNode* cameraBefore() const { return previousCamera; }
    int picked() const { return pickedElement; }
    int viewWidth() const { return viewSize[0]; }
    int viewHeight() const { return viewSize[1]; }
    int pictureWidth() const { return imageWidth; }
    int pictureHeight() const { return imageHeight; }
    // End point i (2k and 2k + 1 are the ends of line k), normalised: x from -0.5 at the
    // left edge to 0.5 at the right, y from -0.5 at the bottom to 0.5 at the top.
    const float* point(int i) const { return points[i]; }
    void setPoint(int i, float x, float y);
    const std::vector<VDetectedLine>& lines() const { return detected; }
    void setLines(std::vector<VDetectedLine> lines) { detected = std::move(lines); }
    // The last solve's results (focal length before clamping).
    const VPerspectiveSolution& solution() const { return solved; }
    float focal() const { return float(solved.focal); }
    float azimuth() const { return float(solved.azimuth); }
    float inclination() const { return float(solved.inclination); }

    // The solve itself, on end points as above and the view's aspect (width / height).
    static VPerspectiveSolution solvePoints(const float points[kPoints][2], double aspect, bool threePoint,
                                            bool rotationFree);

    // Detection's passes: each returns false when its progress was cancelled.
    static bool find_edges(const std::vector<float>& image, int width, int height, std::vector<float>& edges,
                           VPerspectiveProgress* progress);
    static bool hough_lines(const std::vector<float>& edges, int width, int height,
                            std::vector<float>& accumulator, VPerspectiveProgress* progress);
    static std::vector<float> smooth_accumulator(const std::vector<float>& accumulator, int rows,
                                                 int columns);
    static std::vector<VHoughPeak> find_peaks(const std::vector<float>& accumulator, int rows, int columns);
    // The strongest peaks (at most 100) as lines across a picture `width` wide, most votes first.
    static std::vector<VDetectedLine> peak_lines(std::vector<VHoughPeak> peaks, int width);
    // Sorts the lines into three direction groups; line 0 stays in group 0.
    static bool group_lines(std::vector<VDetectedLine>& lines, VPerspectiveProgress* progress);
    // Every grouping of `count` lines into three groups with line 0 in group 0, as digit
    // strings, the second digit varying fastest.
    static std::vector<std::vector<int>> enumerate_groupings(int count);
    // How badly the lines of each group miss one common vanishing point (lower is better).
    static double grouping_score(const std::vector<VDetectedLine>& lines, const std::vector<int>& groups);

  public slots:
    // Ends matching without touching the camera; the next match starts in three-point mode.
    void new_scene();

  signals:
    // The panel shows itself for the mode (0 three-point, 1 two-point).
    void showPanel(int panelMode);
    // Matching ended: the panel closes.
    void panelClosed();
    // Lines, handles or detected lines changed: the view repaints.
    void changed();

  private:
    void createMatchCamera();
    void applySolution();
    void move_line(int line, float dx, float dy);
    int pick(const QPoint& pos) const;

    VContext* context;
    VPerspectivePicker* elementPicker = nullptr;
    VPerspectiveProgress* detectionProgress = nullptr;
    VNode* camera = nullptr;
    VNode* previousCamera = nullptr;
    bool freeRotation = true;
    int currentMode = Idle;
    int previousMode = Idle;
    int pickedElement = 0;
    int viewSize[2] = {0, 0};
    int imageWidth = 0;
    int imageHeight = 0;
    // The view as it was when the match began, which Cancel puts back.
    struct {
        float twist = 0.0f;
        VCameraRecord record;
        bool modified = false;
    } saved;
    std::vector<float> image;
    std::vector<VDetectedLine> detected;
    QPoint lastMouse;
    float points[kPoints][2] = {};
    VPerspectiveSolution solved;
};
