// The overlay's other OpenGL layers: light markers, the ground grid, the composition grid and
// the axis legend's lines and arrowheads.
#include "VCameraContext.h"
#include "VContext.h"
#include "VOverlayScene.h"
#include "VRealtimeOverlay.h"

#include <QVector3D>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// More lines than this on one side of the ground grid would only stall the view.
constexpr int kMostGridLines = 20000;

double toRadians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Window coordinates: origin bottom left, one unit a pixel.
void pushWindowCoordinates(int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// Also closes the pushes that drawGroundGrid makes by hand. Every path that pushed both matrix
// stacks must get here once, before glPopAttrib, since the attribute stack does not save matrices.
void popCoordinates()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Elevation is measured from the xz plane towards y, both angles in radians: elevation -90 degrees
// gives (0, -radius, 0) whatever the azimuth.
void sphericalVertex(double radius, double elevation, double azimuth)
{
    glVertex3d(radius * std::cos(elevation) * std::cos(azimuth), radius * std::sin(elevation),
               radius * std::cos(elevation) * std::sin(azimuth));
}

} // namespace

// Leaves colour, line width, point size and matrices changed, so the caller has to save them, as
// drawSelectionOutline does. The camera goes into the projection matrix, which lets each light's
// world matrix be loaded alone as the modelview and its centre be given in the light's own units.
void VRealtimeOverlay::drawLightMarkers()
{
    glColor4f(1.0f, 0.7f, 0.5f, 0.8f);
    glLineWidth(1.0f);
    glPointSize(4.0f);
    const std::vector<VOverlayLight> lights = VOverlayScene::lights(context);
    if (lights.empty() || !setupCameraProjection())
        return;
    // Has to follow setupCameraProjection, which turns line smoothing off.
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    for (const VOverlayLight& light : lights) {
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(light.world);
        if (light.kind == VOverlayLight::Ies)
            drawIesLightMarker(light);
        else if (light.kind == VOverlayLight::Point)
            drawPointLightMarker(light);
    }
}

void VRealtimeOverlay::drawPointLightMarker(const VOverlayLight& light)
{
    glBegin(GL_POINTS);
    glVertex3dv(light.centre);
    glEnd();
}

// Draws the centre point first, so a light without usable emission data still shows as a dot. The
// emission table then becomes a wire shape whose strongest direction is 80 pixels long.
void VRealtimeOverlay::drawIesLightMarker(const VOverlayLight& light)
{
    glTranslated(light.centre[0], light.centre[1], light.centre[2]);
    glBegin(GL_POINTS);
    glVertex3d(0.0, 0.0, 0.0);
    glEnd();
    const size_t samples = size_t(VOverlayScene::kElevations * VOverlayScene::kAzimuths);
    VOverlayCamera camera;
    if (light.emission.size() != samples || !VOverlayScene::camera(context, camera) || width <= 0)
        return;
    float strongest = 0.0f;
    for (float value : light.emission)
        strongest = std::max(strongest, value);
    // An emission of all zeros has no shape, and strongest is the divisor in radius below.
    if (!(strongest > 0.0f))
        return;
    // 80 screen pixels at the light's centre, in the light's own units.
    double pixels80;
    if (camera.orthographic) {
        // Window width over view width is the world size of a pixel. A window from -1 to 1 on 800
        // pixels at scale 1 gives 2 * 80 / 800 = 0.2.
        pixels80 = (camera.window[1] - camera.window[0]) * 80.0 / (light.scale * width);
    } else {
        const QVector3D centre =
            VOverlayScene::matrix(light.world)
                .map(QVector3D(float(light.centre[0]), float(light.centre[1]), float(light.centre[2])));
        const double d = double(
            (centre - QVector3D(float(camera.eye[0]), float(camera.eye[1]), float(camera.eye[2]))).length());
        const VCameraContext* view = context->camera();
        const double fov = view ? view->fieldOfView() : 2.0 * camera.halfAngle;
        // The view is 2 * tan(fov / 2) * d wide at the light's distance, hence 160 for 80 pixels.
        // With a 90 degree field, d = 10, 800 pixels and scale 1 this is 10 * 160 / 800 = 2.
        pixels80 = std::tan(toRadians(fov / 2.0)) * d * 160.0 / (light.scale * width);
    }
    const int azimuths = VOverlayScene::kAzimuths;
    const int elevations = VOverlayScene::kElevations;
    // The table is stored elevation by elevation. The remainder on j lets a ring ask for the
    // sample after its last one and get the first again.
    auto radius = [&](int i, int j) {
        return pixels80 * light.emission[size_t((i % elevations) * azimuths + j % azimuths)] / strongest;
    };
    for (int i = 0; i < elevations; ++i) {
        glBegin(GL_LINE_STRIP);
        // Runs one step past the last azimuth to close the ring. The divisor 19 is written out
        // here, so that extra step lands on a full turn only while kAzimuths is 19.
        for (int k = 0; k <= azimuths; ++k)
            sphericalVertex(radius(i, k), toRadians(i * 180.0 / 9.0 - 90.0), toRadians(k * 360.0 / 19.0));
        glEnd();
    }
    for (int j = 0; j < azimuths; ++j) {
        glBegin(GL_LINE_STRIP);
        // The extra step carries the curve on to the next elevation; having no sample of its own,
        // it reuses the last one.
        for (int k = 0; k <= elevations; ++k)
            sphericalVertex(radius(std::min(k, elevations - 1), j), toRadians(k * 180.0 / 9.0 - 90.0),
                            toRadians(j * 360.0 / 19.0));
        glEnd();
    }
}

// Draws lines parallel to x and z on the plane y = 0, from the centre outwards on both sides. It
// replaces the camera's clip planes in its local copy, so the grid is not cut off by the planes
// meant for the scene.
void VRealtimeOverlay::drawGroundGrid()
{
    VOverlayCamera camera;
    if (context->loading() || !VOverlayScene::camera(context, camera))
        return;
    const double size = VOverlayScene::environmentSize(context);
    const double half = size / 2.0;
    const double spacing = VOverlayScene::groundGridSpacing(half);
    if (spacing <= 0.0 || width <= 0 || height <= 0)
        return;
    camera.nearPlane = 0.1;
    // The far plane lies beyond the farthest corner: for size 10 a corner is about 7.07 from the
    // origin, less than the 10 added to the eye's distance.
    camera.farPlane =
        QVector3D(float(camera.eye[0]), float(camera.eye[1]), float(camera.eye[2])).length() + size;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(
        (VOverlayScene::projection(camera, width, height) * VOverlayScene::view(camera)).constData());
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glColor4f(0.7f, 0.7f, 0.7f, 0.8f);
    for (int side : {1, -1}) {
        // The 0.01 keeps the border line when k * spacing rounds to just over half. Half 5 with
        // spacing 1 gives k = 0 to 5 on each side.
        for (int k = 0; k <= kMostGridLines && k * spacing <= half + 0.01; ++k) {
            const double t = side * k * spacing;
            // Makes the two centre lines thicker. The width cannot change between glBegin and
            // glEnd, so each step has its own pair.
            glLineWidth(std::abs(t) < 0.01 ? 2.0f : 0.5f);
            glBegin(GL_LINES);
            glVertex3d(t, 0.0, -half);
            glVertex3d(t, 0.0, half);
            glVertex3d(-half, 0.0, t);
            glVertex3d(half, 0.0, t);
            glEnd();
        }
    }
    popCoordinates();
    glPopAttrib();
}

// Divides the view into quarters for kind 1, thirds for kind 2 and halves for any other kind.
void VRealtimeOverlay::drawCameraGrid()
{
    if (context->loading() || width <= 0 || height <= 0)
        return;
    const int kind = context->cameraGridKind();
    const double fraction = kind == 1 ? 0.25 : (kind == 2 ? 1.0 / 3.0 : 0.5);
    const int stepX = int(width * fraction);
    const int stepY = int(height * fraction);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    pushWindowCoordinates(width, height);
    glDisable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    glColor4f(0.7f, 0.7f, 0.7f, 0.8f);
    glBegin(GL_LINES);
    // The margin of 4 drops the extra line that a truncated step would put at the border: 800
    // pixels in thirds give a step of 266, lines at 266 and 532, and none at 798.
    for (int x = stepX; stepX > 0 && x < width - 4; x += stepX) {
        glVertex2d(x, 0.0);
        glVertex2d(x, height);
    }
    for (int y = stepY; stepY > 0 && y < height - 4; y += stepY) {
        glVertex2d(0.0, y);
        glVertex2d(width, y);
    }
    glEnd();
    popCoordinates();
    glPopAttrib();
}

// Component k of right and up is where world axis k points on screen, so no matrix is needed.
// Looking along -z with y up, right is (1, 0, 0): x ends at (100, 50), y at (50, 100), and z
// shrinks to the origin (50, 50).
void VRealtimeOverlay::drawCoordinateLegend()
{
    VOverlayCamera camera;
    if (context->loading() || !VOverlayScene::camera(context, camera))
        return;
    const QVector3D direction =
        QVector3D(float(camera.direction[0]), float(camera.direction[1]), float(camera.direction[2]))
            .normalized();
    const QVector3D up =
        QVector3D(float(camera.up[0]), float(camera.up[1]), float(camera.up[2])).normalized();
    const QVector3D right = QVector3D::crossProduct(direction, up);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    pushWindowCoordinates(width, height);
    glDisable(GL_DEPTH_TEST);
    const float lineColours[3][4] = {
        {0.9f, 0.2f, 0.2f, 0.5f}, {0.2f, 0.9f, 0.2f, 0.5f}, {0.2f, 0.2f, 0.9f, 0.5f}};
    glLineWidth(2.0f);
    for (int k = 0; k < 3; ++k) {
        glColor4fv(lineColours[k]);
        glBegin(GL_LINES);
        glVertex2d(50.0, 50.0);
        glVertex2d(50.0 + 50.0 * right[k], 50.0 + 50.0 * up[k]);
        glEnd();
    }
    // A second pass, so that with the depth test off the arrowheads lie over all three lines.
    for (int k = 0; k < 3; ++k) {
        glColor3f(k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f);
        const double tipX = 50.0 + 50.0 * right[k], tipY = 50.0 + 50.0 * up[k];
        const double baseX = 50.0 + 40.0 * right[k], baseY = 50.0 + 40.0 * up[k];
        glBegin(GL_TRIANGLES);
        // Two triangles share the tip, each spread along one of the other two axes, so the head
        // keeps some width when one of them is seen edge on.
        for (int j = 0; j < 3; ++j) {
            if (j == k)
                continue;
            glVertex2d(tipX, tipY);
            glVertex2d(baseX + 5.0 * right[j], baseY + 5.0 * up[j]);
            glVertex2d(baseX - 5.0 * right[j], baseY - 5.0 * up[j]);
        }
        glEnd();
    }
    popCoordinates();
    glPopAttrib();
}
