/*
 * Draws the move handles in fixed-function OpenGL and finds the handle under a point by running
 * the same drawing in selection mode. drawGizmo() serves both: it takes the mode, pivot, camera
 * and axis frame from the tool, sets its own matrices, then calls the three handle functions,
 * which give each handle its name and colour. pickHandle() wraps it for calls outside painting.
 * The display lists are built by initGL() or on first use. OpenGL attributes, matrices and the
 * shader program are restored at the end.
 */
#include "VMoveGizmo.h"

#include "VFramebufferPixels.h"
#include "VGizmoShapes.h"
#include "VGlPick.h"
#include "VMoveTool.h"

#include <QMatrix4x4>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QVector3D>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

namespace
{

constexpr double kDegrees = std::numbers::pi / 180.0;
constexpr float kDimmed[4] = {0.5f, 0.5f, 0.5f, 0.5f};
constexpr float kUniformColour[3] = {0.9f, 0.9f, 0.1f};
constexpr float kScaleColours[3][3] = {{0.9f, 0.1f, 0.1f}, {0.1f, 0.9f, 0.1f}, {0.1f, 0.1f, 0.9f}};
constexpr float kAxisColours[3][3] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.9f, 0.2f}, {0.2f, 0.2f, 0.9f}};
// Size of the hit buffer in GLuints: a record with one name takes 4, and the ten handles give at
// most ten records, so at most 40 are used.
constexpr int kSelectEntries = 64;
constexpr int kPickWindow = 8;

QVector3D vectorOf(const double v[3])
{
    return QVector3D(float(v[0]), float(v[1]), float(v[2]));
}

void loadMatrix(const QMatrix4x4& m)
{
    glLoadMatrixf(m.constData());
}

// The first non-zero name of the hit records, in buffer order.
int firstName(const GLuint* buffer, int hits)
{
    // A record is a name count, two depths, then the names. The depths are skipped, so where
    // handles overlap the one drawn first wins: scale, then translate, then rotate. A negative hit
    // count means the buffer overflowed; the scan then runs to the buffer's end.
    int at = 0;
    for (int hit = 0; (hits < 0 || hit < hits) && at + 3 <= kSelectEntries; ++hit) {
        const int names = int(buffer[at]);
        at += 3;
        for (int i = 0; i < names && at < kSelectEntries; ++i, ++at)
            if (buffer[at] != 0)
                return int(buffer[at]);
    }
    return 0;
}

// Draws the arc as four chords in the plane at height y, angles in degrees: from 0 with span 20
// gives points at 0, 5, 10, 15 and 20.
void chordArc(double radius, double y, double from, double span)
{
    glBegin(GL_LINE_STRIP);
    for (int step = 0; step <= 4; ++step) {
        const double a = (from + span * step / 4.0) * kDegrees;
        glVertex3d(radius * std::cos(a), y, radius * std::sin(a));
    }
    glEnd();
}

} // namespace

VMoveGizmo::VMoveGizmo(VMoveTool* moveTool) : tool(moveTool) {}

VMoveGizmo::~VMoveGizmo()
{
    // The lists go with their context; delete them only while it is current.
    if (!listContext || QOpenGLContext::currentContext() != listContext)
        return;
    for (unsigned list : {arrowList, ringList, scaleList})
        if (list)
            glDeleteLists(list, 1);
}

void VMoveGizmo::setContextAccess(std::function<bool()> makeCurrentFunction,
                                  std::function<void()> doneFunction)
{
    makeCurrent = std::move(makeCurrentFunction);
    doneCurrent = std::move(doneFunction);
}

void VMoveGizmo::initGL()
{
    glInitNames();
    buildLists();
}

void VMoveGizmo::buildLists()
{
    listContext = QOpenGLContext::currentContext();
    if (!arrowList) {
        // The lists contain no colour, so one list serves all three axes in the colour set before
        // glCallList(). The arrow's tip lies at 1.2 + 0.25 = 1.45 units, 116 pixels at 80 per
        // unit.
        arrowList = glGenLists(1);
        glNewList(arrowList, GL_COMPILE);
        VGizmoShapes::cylinder(0.01, 1.2, 50, 10);
        glPushMatrix();
        glTranslated(0.0, 0.0, 1.2);
        VGizmoShapes::cone(0.12, 0.25, 50);
        glRotated(180.0, 1.0, 0.0, 0.0); // the base disk faces back along the arrow
        VGizmoShapes::disk(0.01, 0.12, 50);
        glPopMatrix();
        glEndList();
    }
    if (!ringList) {
        ringList = glGenLists(1);
        glNewList(ringList, GL_COMPILE);
        VGizmoShapes::torus(0.03, 1.5, 180, 180);
        glEndList();
    }
    if (!scaleList) {
        scaleList = glGenLists(1);
        glNewList(scaleList, GL_COMPILE);
        VGizmoShapes::cylinder(0.01, 0.6, 10, 1);
        glPushMatrix();
        glTranslated(0.0, 0.0, 0.6);
        VGizmoShapes::cube(0.1);
        glPopMatrix();
        glEndList();
    }
}

int VMoveGizmo::pickHandle(int x, int yFromBottom)
{
    // The context is borrowed only when none is current, and only a borrowed one is released, so a
    // pick made during painting leaves the painter's context in place.
    const bool borrowed = !QOpenGLContext::currentContext() && makeCurrent && makeCurrent();
    if (!QOpenGLContext::currentContext())
        return 0;
    const int handle = drawGizmo(true, x, yFromBottom);
    if (borrowed && doneCurrent)
        doneCurrent();
    return handle;
}

// A handle shows its own colour while it is dragged, or while nothing is dragged and it is
// hovered or nothing is; the others are dimmed.
void VMoveGizmo::setColour(int handle, const float colour[3]) const
{
    const int active = tool->activeHandle();
    const int hovered = tool->hoveredHandle();
    const bool own = active == handle || (active == 0 && (hovered == handle || hovered == 0));
    if (own)
        glColor4f(colour[0], colour[1], colour[2], 0.5f);
    else
        glColor4fv(kDimmed);
}

// The geometry is built along z: x handles turn +90 degrees about y, y handles -90 about x.
void VMoveGizmo::turnToAxis(int axis)
{
    if (axis == 0)
        glRotated(90.0, 0.0, 1.0, 0.0);
    else if (axis == 1)
        glRotated(-90.0, 1.0, 0.0, 0.0);
}

int VMoveGizmo::drawGizmo(bool pick, int x, int y, double pixelRatio)
{
    const int width = tool->viewWidth(), height = tool->viewHeight();
    VMoveGizmoCamera camera;
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    if (!gl || tool->mode() != VMoveTool::Moving || width <= 0 || height <= 0 || !tool->gizmoCamera(camera))
        return 0;
    if (!arrowList || !ringList || !scaleList)
        buildLists();

    // The frame's float pipeline may leave a shader program in use: the gizmo is fixed-function.
    QOpenGLFunctions* functions = gl->functions();
    // glPushAttrib() does not cover the shader program, so it is saved here and put back by hand
    // at the end.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    functions->glUseProgram(0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // A pick works in view pixels, like x, y and the pick window; a draw at ratio 2 gives an 800
    // pixel wide view a 1600 pixel viewport.
    const double ratio = pick ? 1.0 : pixelRatio;
    glViewport(0, 0, framebufferPixels(width, ratio), framebufferPixels(height, ratio));
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLuint selectBuffer[kSelectEntries] = {};
    if (pick) {
        // Selection mode writes no pixels, so the frame on screen is left alone.
        glSelectBuffer(kSelectEntries, selectBuffer);
        glRenderMode(GL_SELECT);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    const double* pivot = tool->pivot();
    const QVector3D eye = vectorOf(camera.eye);
    const double distance = (vectorOf(pivot) - eye).length();
    const double halfTan = std::tan(camera.fieldOfView / 2.0 * kDegrees);
    // The world length that covers 80 pixels at the pivot. The field of view is horizontal: 90
    // degrees at distance 10 shows 20 across, so in an 800 pixel wide view the unit is 2.
    const double unit = camera.orthographic ? (camera.window[1] - camera.window[0]) * kPixelsPerUnit / width
                                            : halfTan * distance * 2.0 * kPixelsPerUnit / width;
    // Three units exceed the reach of the largest shape, the guide box, whose corners lie 1.5 *
    // sqrt(3), about 2.6 units, from the pivot. Distance 10 and unit 2 give planes at 4 and 16;
    // the 0.1 floor keeps the near plane positive.
    const double nearPlane = std::max(0.1, distance - 3.0 * unit);
    const double farPlane = distance + 3.0 * unit;
    QMatrix4x4 projection;
    // The pick matrix goes in first so that it acts last, on the camera's projected result.
    if (pick)
        projection = glPickMatrix(x, y, kPickWindow, kPickWindow, width, height);
    if (camera.orthographic) {
        projection.ortho(float(camera.window[0]), float(camera.window[1]), float(camera.window[2]),
                         float(camera.window[3]), float(nearPlane), float(farPlane));
    } else {
        // Qt wants the vertical angle: 90 degrees across in an 800 x 600 view gives 2 *
        // atan(0.75), about 73.7.
        const double vertical = 2.0 * std::atan(height * halfTan / width) / kDegrees;
        projection.perspective(float(vertical), float(width) / float(height), float(nearPlane),
                               float(farPlane));
    }
    QMatrix4x4 view;
    view.lookAt(eye, eye + vectorOf(camera.direction), vectorOf(camera.up));

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    loadMatrix(projection);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    loadMatrix(view);
    glTranslated(pivot[0], pivot[1], pivot[2]);
    if (!tool->isGlobal()) {
        double angles[3];
        tool->frameAngles(angles);
        // The call nearest the geometry acts first, so a point turns about x, then y, then z.
        glRotated(angles[2], 0.0, 0.0, 1.0);
        glRotated(angles[1], 0.0, 1.0, 0.0);
        glRotated(angles[0], 1.0, 0.0, 0.0);
    }
    glScaled(unit, unit, unit);

    // The guide comes first so that the handles paint over it with the depth test off; picks leave
    // it out, so it cannot be hit.
    if (!pick && tool->isTextureMove())
        drawGuide();
    drawScaleHandles();
    drawTranslateHandles();
    drawRotateHandles();

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    int handle = 0;
    // Leaving selection mode completes the records and returns their number, so it must happen
    // before the buffer is read.
    if (pick)
        handle = firstName(selectBuffer, glRenderMode(GL_RENDER));
    glPopAttrib();
    functions->glUseProgram(GLuint(program));
    return handle;
}

void VMoveGizmo::drawScaleHandles()
{
    glInitNames();
    // glLoadName() replaces the top name and needs one to be there; 0 fills the place and
    // firstName() skips it. Outside selection mode OpenGL ignores the name calls.
    glPushName(0);
    glLoadName(VMoveTool::ScaleUniform);
    setColour(VMoveTool::ScaleUniform, kUniformColour);
    VGizmoShapes::cube(0.3);
    for (int axis = 0; axis < 3; ++axis) {
        glLoadName(GLuint(VMoveTool::ScaleX + axis));
        setColour(VMoveTool::ScaleX + axis, kScaleColours[axis]);
        glPushMatrix();
        turnToAxis(axis);
        glCallList(scaleList);
        glPopMatrix();
    }
}

void VMoveGizmo::drawTranslateHandles()
{
    glInitNames();
    glPushName(0);
    for (int axis = 0; axis < 3; ++axis) {
        glLoadName(GLuint(VMoveTool::TranslateX + axis));
        setColour(VMoveTool::TranslateX + axis, kAxisColours[axis]);
        glPushMatrix();
        turnToAxis(axis);
        glCallList(arrowList);
        glPopMatrix();
    }
}

void VMoveGizmo::drawRotateHandles()
{
    glInitNames();
    glPushName(0);
    glLineWidth(2.0f);
    for (int axis = 0; axis < 3; ++axis) {
        glLoadName(GLuint(VMoveTool::RotateX + axis));
        setColour(VMoveTool::RotateX + axis, kAxisColours[axis]);
        glPushMatrix();
        turnToAxis(axis);
        glBegin(GL_LINES);
        glVertex3d(0.0, 0.0, 0.0);
        glVertex3d(0.0, 0.0, 0.6);
        glEnd();
        glCallList(ringList);
        glPopMatrix();
    }
}

// The shape the texture is projected from: a cylinder, a sphere or a box.
void VMoveGizmo::drawGuide()
{
    glColor4f(0.7f, 0.7f, 0.7f, 0.5f);
    glLineWidth(1.0f);
    const int projection = tool->textureProjection();
    if (projection == 6) {
        // Arcs of 20 degrees start every 15, so neighbours overlap by 5.
        for (double y : {-1.5, 1.5})
            for (double a = 0.0; a < 360.0; a += 15.0)
                chordArc(1.0, y, a, 20.0);
        glBegin(GL_LINES);
        for (double a = 0.0; a < 360.0; a += 45.0) {
            glVertex3d(std::cos(a * kDegrees), -1.5, std::sin(a * kDegrees));
            glVertex3d(std::cos(a * kDegrees), 1.5, std::sin(a * kDegrees));
        }
        glEnd();
        return;
    }
    if (projection == 5) {
        for (double meridian : {0.0, 90.0, 180.0, 270.0}) {
            glPushMatrix();
            // chordArc() draws in a level plane; the second turn stands the half circle upright
            // from pole to pole, and this one swings it to its meridian.
            glRotated(meridian, 0.0, 1.0, 0.0);
            glRotated(90.0, 1.0, 0.0, 0.0);
            for (double a = -90.0; a < 90.0; a += 10.0)
                chordArc(1.5, 0.0, a, 20.0);
            glPopMatrix();
        }
        for (double latitude : {-45.0, 0.0, 45.0})
            for (double a = 0.0; a < 360.0; a += 15.0)
                chordArc(1.5 * std::cos(latitude * kDegrees), 1.5 * std::sin(latitude * kDegrees), a, 20.0);
        return;
    }
    static const int edges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                     {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    glBegin(GL_LINES);
    // Bits 0, 1 and 2 of a corner number pick the sign of x, y and z: corner 5 is (1.5, -1.5,
    // 1.5). Each edge joins two corners that differ in one bit.
    for (const auto& edge : edges)
        for (int corner : edge)
            glVertex3d(corner & 1 ? 1.5 : -1.5, corner & 2 ? 1.5 : -1.5, corner & 4 ? 1.5 : -1.5);
    glEnd();
}
