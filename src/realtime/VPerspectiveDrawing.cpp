/*
 * Draws the matcher's lines and handles with fixed-function OpenGL and answers picks by running
 * the same drawing in selection mode. pickElement borrows the view's context if none is current
 * and calls draw, which loads a name before each element and reads the winner from the hit records
 * through lastName. Points are in view coordinates from -0.5 to 0.5 with y up, whatever the view's
 * shape, so sizes meant in pixels are divided by the view's width or height. The letters are
 * painted separately with QPainter, in pixels with y down.
 */
#include "VPerspectiveDrawing.h"

#include "VFramebufferPixels.h"
#include "VGlPick.h"
#include "VPerspectiveTool.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// A hit record here takes four entries (name count, two depths, one name), so 64 entries hold 16
// hits.
constexpr int kSelectEntries = 64;
// Width and height of the pick area in view pixels, so a pick reaches about 4 pixels to each side
// of the pointer.
constexpr int kPickWindow = 8;
constexpr double kHandlePixels = 8.0;
constexpr double kLetterPixels = 10.0;
// Lines 0-1, 2-3 and 4-5: blue (z), red (x), green (y).
constexpr float kPairColours[3][3] = {{0.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
constexpr char kPairLetters[3] = {'z', 'x', 'y'};
// Detected lines by group: red, green, blue.
constexpr float kGroupColours[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// The name of the last hit record, 0 when none.
int lastName(const GLuint* buffer, int hits)
{
    // Walks the records by their own length. For the entries 1, near, far, 7 it reads a count of
    // 1, skips to index 3, takes 7 as the name and stands at 4 for the next record.
    int at = 0;
    int name = 0;
    for (int hit = 0; hit < hits && at + 3 <= kSelectEntries; ++hit) {
        const int names = int(buffer[at]);
        at += 3;
        for (int i = 0; i < names && at < kSelectEntries; ++i, ++at)
            name = int(buffer[at]);
    }
    return name;
}

} // namespace

VPerspectiveDrawing::VPerspectiveDrawing(VPerspectiveTool* perspectiveTool) : tool(perspectiveTool) {}

void VPerspectiveDrawing::setContextAccess(std::function<bool()> makeCurrentFunction,
                                           std::function<void()> doneCurrentFunction)
{
    makeCurrent = std::move(makeCurrentFunction);
    doneCurrent = std::move(doneCurrentFunction);
}

void VPerspectiveDrawing::initGL()
{
    // OpenGL calls need a current context; without one nothing is done.
    if (QOpenGLContext::currentContext())
        glInitNames();
}

int VPerspectiveDrawing::lineCount() const
{
    return tool->mode() == VPerspectiveTool::ThreePoint ? 6 : 4;
}

int VPerspectiveDrawing::pickElement(int x, int yFromBottom)
{
    // A context that is already current is used as it is and not released afterwards; only a
    // borrowed one is given back.
    const bool borrowed = !QOpenGLContext::currentContext() && makeCurrent && makeCurrent();
    if (!QOpenGLContext::currentContext())
        return 0;
    const int name = draw(true, x, yFromBottom);
    if (borrowed && doneCurrent)
        doneCurrent();
    return name;
}

int VPerspectiveDrawing::draw(bool picking, int x, int y, double pixelRatio)
{
    const int width = tool->viewWidth(), height = tool->viewHeight();
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    // Sizes must be positive because the handle sizes are divided by them.
    if (!gl || tool->mode() == VPerspectiveTool::Idle || width <= 0 || height <= 0)
        return 0;
    // The frame's float pipeline may leave a shader program in use: the lines are fixed-function.
    QOpenGLFunctions* functions = gl->functions();
    GLint program = 0;
    // Remembered for the end of the call, since glPushAttrib does not save the program in use.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    functions->glUseProgram(0);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Picking stays in view pixels, the unit of x and y; painting has to cover the whole
    // framebuffer.
    const double ratio = picking ? 1.0 : pixelRatio;
    glViewport(0, 0, framebufferPixels(width, ratio), framebufferPixels(height, ratio));
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    GLuint selectBuffer[kSelectEntries] = {};
    if (picking) {
        // Selection mode writes no pixels, so the frame on screen is left alone.
        glSelectBuffer(kSelectEntries, selectBuffer);
        // OpenGL refuses selection mode until a select buffer has been set, so this order matters.
        glRenderMode(GL_SELECT);
        glInitNames();
        // glLoadName replaces the top of the name stack and is an error on an empty stack, so a 0
        // is pushed first.
        glPushName(0);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    QMatrix4x4 projection;
    if (picking)
        projection = glPickMatrix(x, y, kPickWindow, kPickWindow, width, height);
    // ortho() multiplies from the right, which puts the pick matrix in front of the projection as
    // picking needs.
    projection.ortho(-0.5f, 0.5f, -0.5f, 0.5f, -1.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(projection.constData());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    // Lines go first: the last hit wins, so a handle is picked over a line it covers.
    drawLines();
    drawHandles();
    // The detected lines are only a guide: they never hide a handle from the pointer.
    if (!picking && tool->mode() == VPerspectiveTool::ThreePoint)
        drawDetectedLines();

    // glPushAttrib saves the matrix mode but not the matrices, so both stacks are popped by hand.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    int name = 0;
    // Leaving selection mode returns the number of hits and completes the buffer. It returns -1 on
    // overflow, for which lastName gives 0.
    if (picking)
        name = lastName(selectBuffer, glRenderMode(GL_RENDER));
    glPopAttrib();
    functions->glUseProgram(GLuint(program));
    return name;
}

void VPerspectiveDrawing::drawLines() const
{
    glLineWidth(2.0f);
    for (int line = 0; line < lineCount(); ++line) {
        glLoadName(GLuint(VPerspectiveTool::kFirstLineName + line));
        glColor3fv(kPairColours[line / 2]);
        glBegin(GL_LINES);
        glVertex2fv(tool->point(2 * line));
        glVertex2fv(tool->point(2 * line + 1));
        glEnd();
    }
}

void VPerspectiveDrawing::arrowHead(int line, double corners[3][2]) const
{
    const float* apex = tool->point(2 * line);
    const float* other = tool->point(2 * line + 1);
    // Kept at 1 or more because this can be called without draw's size check.
    const double width = std::max(tool->viewWidth(), 1), height = std::max(tool->viewHeight(), 1);
    // In pixels, so the head keeps its shape on a wide view.
    const double dx = (other[0] - apex[0]) * width, dy = (other[1] - apex[1]) * height;
    // The direction from the apex to the other end; if both ends coincide, atan2 gives 0. In an
    // 800 by 400 view with the other end straight to the right, the corners lie 5.66 pixels right
    // of the apex and as far above and below it: 0.0071 in x and 0.0141 in y.
    const double towards = std::atan2(dy, dx);
    corners[0][0] = apex[0];
    corners[0][1] = apex[1];
    for (int side = 0; side < 2; ++side) {
        const double angle = towards + (side == 0 ? 1.0 : -1.0) * std::numbers::pi / 4.0;
        corners[side + 1][0] = apex[0] + kHandlePixels * std::cos(angle) / width;
        corners[side + 1][1] = apex[1] + kHandlePixels * std::sin(angle) / height;
    }
}

void VPerspectiveDrawing::drawHandles() const
{
    // Half a handle in view coordinates: 4 pixels of an 800 pixel width are 0.005.
    const double halfX = kHandlePixels / 2.0 / tool->viewWidth();
    const double halfY = kHandlePixels / 2.0 / tool->viewHeight();
    for (int i = 0; i < 2 * lineCount(); ++i) {
        glLoadName(GLuint(i + 1));
        glColor3fv(kPairColours[i / 4]);
        const float* p = tool->point(i);
        // Odd points are second ends and get a square; even points get the arrow head.
        if (i % 2 == 1) {
            glRectd(p[0] - halfX, p[1] - halfY, p[0] + halfX, p[1] + halfY);
            continue;
        }
        double corners[3][2];
        arrowHead(i / 2, corners);
        glBegin(GL_TRIANGLES);
        for (const auto& corner : corners)
            glVertex2d(corner[0], corner[1]);
        glEnd();
    }
}

QPointF VPerspectiveDrawing::viewPoint(double pictureX, double pictureY) const
{
    // In a 1000 by 500 picture the point (250, 125) becomes (-0.25, 0.25). The picture's size must
    // not be zero.
    return {pictureX / tool->pictureWidth() - 0.5, 0.5 - pictureY / tool->pictureHeight()};
}

void VPerspectiveDrawing::drawDetectedLines() const
{
    if (!tool->hasImage())
        return;
    glLoadName(0);
    glLineWidth(1.0f);
    glBegin(GL_LINES);
    const std::vector<VDetectedLine>& lines = tool->lines();
    for (std::size_t k = 0; k < lines.size() && k < std::size_t(VPerspectiveTool::kMaxLines); ++k) {
        const VDetectedLine& line = lines[k];
        // A group outside 0 to 2 takes the nearest colour, which keeps the index inside the table.
        glColor3fv(kGroupColours[std::clamp(line.group, 0, 2)]);
        const QPointF from = viewPoint(line.x1, line.y1);
        const QPointF to = viewPoint(line.x2, line.y2);
        glVertex2d(from.x(), from.y());
        glVertex2d(to.x(), to.y());
    }
    glEnd();
}

QPointF VPerspectiveDrawing::letterPosition(int line) const
{
    const float* first = tool->point(2 * line);
    const float* second = tool->point(2 * line + 1);
    const double width = tool->viewWidth(), height = tool->viewHeight();
    // In pixels, y down.
    const QPointF a((first[0] + 0.5) * width, (0.5 - first[1]) * height);
    const QPointF b((second[0] + 0.5) * width, (0.5 - second[1]) * height);
    const QPointF away = a - b;
    const double length = std::hypot(away.x(), away.y());
    // Moves 10 pixels past the first end, away from the second. For a at (100, 50) and b at (200,
    // 50) the step is (-10, 0) and the result (86, 54). Coinciding ends give no step, which avoids
    // a division by zero.
    const QPointF step = length > 0.0 ? away * (kLetterPixels / length) : QPointF();
    // The glyph's corner sits 4 pixels left of and below the spot (y down: +4).
    return a + step + QPointF(-4.0, 4.0);
}

void VPerspectiveDrawing::paintLetters(QPainter* painter) const
{
    if (tool->mode() == VPerspectiveTool::Idle || tool->viewWidth() <= 0 || tool->viewHeight() <= 0)
        return;
    painter->save();
    QFont font(QStringLiteral("Helvetica"));
    // Set in pixels to suit the fixed pixel offset in letterPosition, whatever the screen's
    // resolution.
    font.setPixelSize(12);
    painter->setFont(font);
    for (int line = 0; line < lineCount(); ++line) {
        const float* c = kPairColours[line / 2];
        painter->setPen(QColor::fromRgbF(c[0], c[1], c[2]));
        painter->drawText(letterPosition(line), QString(QChar(kPairLetters[line / 2])));
    }
    painter->restore();
}
