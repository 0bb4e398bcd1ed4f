// The selection outline: the selected parts' meshes seen through the engine camera, outlined
// by an edge-detection shader over an offscreen silhouette, or by the stencil buffer where
// shaders are off; the mesh buffers cached per engine object; the pivot dots.
#include "VContext.h"
#include "VContextServices.h"
#include "VFramebufferPixels.h"
#include "VNode.h"
#include "VOverlayScene.h"
#include "VRealtimeOverlay.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "VTimelineContext.h"

#include "tvkRT_api.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>

#include <GL/gl.h>

#include <algorithm>

namespace
{

// Draws the light markers, then an outline around the selected parts, then optional pivot dots,
// all started by drawSelectionOutline. A first walk over the selected nodes counts geometry and
// lists object ids; that list decides which cached buffers are freed, and the counts decide
// whether an outline is drawn at all. Both outline methods then walk the same nodes through
// drawNodeMesh and drawMesh. The member outlineMethod links these steps: 0 is no outline, 1 the
// shader, 2 the stencil, and drawMesh uses the buffer cache only for 1. Apart from the checks in
// outlineAllowed, the work needs a current OpenGL context.
constexpr GLenum kVboFreeMemoryAti = 0x87FB;
constexpr GLenum kTotalAvailableMemoryNvx = 0x9048;

// Ignores the current colour, so the mask is white wherever a part covers it.
const char* const kFillShader = "#version 120\n"
                                "void main() { gl_FragColor = vec4(1.0); }\n";

// Black grows by two texels into white's neighbourhood, then white with all eight
// neighbours white goes black: a band two texels outside and two inside the silhouette.
const char* const kEdgeShader = "#version 120\n"
                                "uniform sampler2D img;\n"
                                "uniform float width;\n"
                                "uniform float height;\n"
                                "void main() {\n"
                                "  vec2 tc = gl_TexCoord[0].st;\n"
                                "  vec4 c = texture2D(img, tc);\n"
                                "  float s[8];\n"
                                "  s[0] = texture2D(img, tc + vec2(width, 0.0)).r;\n"
                                "  s[1] = texture2D(img, tc - vec2(width, 0.0)).r;\n"
                                "  s[2] = texture2D(img, tc + vec2(2.0 * width, 0.0)).r;\n"
                                "  s[3] = texture2D(img, tc - vec2(2.0 * width, 0.0)).r;\n"
                                "  s[4] = texture2D(img, tc + vec2(0.0, height)).r;\n"
                                "  s[5] = texture2D(img, tc - vec2(0.0, height)).r;\n"
                                "  s[6] = texture2D(img, tc + vec2(0.0, 2.0 * height)).r;\n"
                                "  s[7] = texture2D(img, tc - vec2(0.0, 2.0 * height)).r;\n"
                                "  if (c.r < 0.5 && tc.x > 0.0 && tc.y > 0.0) {\n"
                                "    for (int i = 0; i < 8; ++i) if (s[i] > 0.5) c = vec4(1.0);\n"
                                "  }\n"
                                "  if (c.r > 0.5) {\n"
                                "    bool all = true;\n"
                                "    for (int i = 0; i < 8; ++i) if (s[i] < 0.5) all = false;\n"
                                "    if (all) c = vec4(0.0, 0.0, 0.0, 1.0);\n"
                                "  }\n"
                                "  c = c * vec4(1.0, 0.5, 0.0, 0.8);\n"
                                "  c.a = c.a * c.r;\n"
                                "  gl_FragColor = c;\n"
                                "}\n";

// Null without a current context. Callers test for that, except drawByShader, which relies on the
// test drawSelectionOutline makes before calling it.
QOpenGLExtraFunctions* glFunctions()
{
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    return gl ? gl->extraFunctions() : nullptr;
}

// Only these node types are counted and drawn by themselves; any other node is just walked through
// to its children.
bool isPart(const VNode* node)
{
    return node->type == NodeObject || node->type == NodeInstance;
}

// A program of one fragment shader; 0 when it does not compile or link.
GLuint buildProgram(QOpenGLExtraFunctions* f, const char* source)
{
    const GLuint shader = f->glCreateShader(GL_FRAGMENT_SHADER);
    f->glShaderSource(shader, 1, &source, nullptr);
    f->glCompileShader(shader);
    GLint compiled = 0;
    f->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        f->glDeleteShader(shader);
        return 0;
    }
    // With no vertex shader attached, the fixed vertex stage stays in use, so the matrix stacks
    // and glTexCoord still feed the fragment shader.
    const GLuint program = f->glCreateProgram();
    f->glAttachShader(program, shader);
    f->glLinkProgram(program);
    // The program holds the attached shader until it is deleted itself, so the shader's own name
    // can go now on both the success and the failure path.
    f->glDeleteShader(shader);
    GLint linked = 0;
    f->glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        f->glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Needed beside glPushAttrib, which saves the matrix mode but not the matrices. Each call has to
// be matched by popMatrices.
void pushMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void popMatrices()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void loadMatrix(const QMatrix4x4& m)
{
    glLoadMatrixf(m.constData());
}

} // namespace

// Puts projection times view into the projection matrix and leaves the modelview at identity, so
// that callers load only an object's world matrix. A negative left means the whole view; otherwise
// the four values restrict the projection to a pick rectangle. On false no OpenGL state has been
// touched.
bool VRealtimeOverlay::setupCameraProjection(int left, int top, int right, int bottom)
{
    VOverlayCamera camera;
    if (!VOverlayScene::camera(context, camera))
        return false;
    // A pick works in view pixels; drawing covers the view's framebuffer.
    const double ratio = left >= 0 ? 1.0 : drawingPixelRatio;
    glViewport(0, 0, framebufferPixels(width, ratio), framebufferPixels(height, ratio));
    glMatrixMode(GL_PROJECTION);
    if (left >= 0) {
        // The rectangle starts at bottom and is top - bottom high, so top is the larger value:
        // left 10, top 40, right 30, bottom 20 gives a 20 by 20 square at (10, 20).
        const QRectF pick(left, bottom, right - left, top - bottom);
        loadMatrix(VOverlayScene::projection(camera, width, height, &pick) * VOverlayScene::view(camera));
    } else {
        loadMatrix(VOverlayScene::projection(camera, width, height) * VOverlayScene::view(camera));
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    return true;
}

// Refuses while an import, a camera move or timeline playback is running, or the engine is busy.
// The size test matters later too, because drawByShader divides by width and height and uses them
// as the texture size.
bool VRealtimeOverlay::outlineAllowed() const
{
    const VRenderContext* render = context->renderContext();
    tvkRT_api* api = context->realtimeApi();
    const VTimelineContext* timeline = context->timeline();
    if (context->importRunning() || context->cameraMoving() || (timeline && timeline->playing()))
        return false;
    // Without a render context (a bare engine scene) the API's presence is its activity.
    const bool active = render ? render->apiActive() : api != nullptr;
    return active && api && !api->is_busy() && width > 0 && height > 0;
}

// The keys of vertexBuffers are enough, since indexBuffers is filled, erased and cleared together
// with it.
std::vector<int> VRealtimeOverlay::cachedObjects() const
{
    std::vector<int> ids;
    for (const auto& entry : vertexBuffers)
        ids.push_back(entry.first);
    return ids;
}

void VRealtimeOverlay::drawSelectionOutline()
{
    // Reset first, so that each early return below leaves the value for no outline.
    outlineMethod = 0;
    if (!outlineAllowed())
        return;
    const VCoreConfiguration config = VContextServices::current().configuration();
    // Light markers depend on neither the selection nor the preview setting, so they come before
    // those tests and save their own state.
    if (config.showLightSources) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        pushMatrices();
        drawLightMarkers();
        popMatrices();
        glPopAttrib();
    }
    VSelection* selection = context->selection();
    if (!config.showOpenglPreview || !selection || !selection->hasNodes() ||
        !(context->sceneSelectionShown() || context->rotationCentrePicking()))
        return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    pushMatrices();
    if (setupCameraProjection()) {
        long long triangles = 0, vertices = 0;
        outlinedObjects.clear();
        for (VNode* node : selection->nodes())
            countSelectionGeometry(node, triangles, vertices);
        // Must follow the counting, which fills outlinedObjects, and comes before the limit test
        // so that buffers of deselected parts are freed even when the new selection is too large
        // to outline.
        releaseStaleBuffers();
        if (!overOutlineLimit(triangles, vertices)) {
            const bool shaderWanted = config.enableGpu && !config.useSlowObjectHighlight;
            // Shaders are built on first need, when a context is current, rather than for users
            // who chose the stencil method.
            if (shaderWanted && !shadersInitialised)
                initOutlineShaders();
            if (shaderWanted && shaderSupport && glFunctions())
                drawByShader();
            else
                drawByStencil();
        }
        // Outside the limit test, so a selection too heavy to outline still shows its pivots.
        if (context->pivotSelectionActive())
            for (VNode* node : selection->nodes())
                drawNodeMesh(node, true);
    }
    popMatrices();
    glPopAttrib();
}

// Children are visited even under a node that is deleted or is no part. Nodes that share an object
// each add its whole mesh: three selected parts of one object with 1000 triangles count as 3000.
void VRealtimeOverlay::countSelectionGeometry(VNode* node, long long& triangles, long long& vertices)
{
    for (VNode* child : node->children)
        countSelectionGeometry(child, triangles, vertices);
    if (!isPart(node) || node->deleted)
        return;
    VOverlayMesh mesh;
    if (!VOverlayScene::objectExists(context, node->objectId))
        return;
    // The false asks for the counts without copying the geometry, which would be wasted if the
    // limit test then refuses the outline.
    if (VOverlayScene::objectMesh(context, node->objectId, mesh, false)) {
        triangles += mesh.triangleCount();
        vertices += mesh.vertexCount();
    }
    // Listed even when the mesh could not be read, so buffers already cached for the object are
    // kept.
    outlinedObjects.push_back(node->objectId);
}

// Frees the buffers of each cached object that the last count did not list. A part that stays
// selected keeps its buffers from one drawing to the next.
void VRealtimeOverlay::releaseStaleBuffers()
{
    QOpenGLExtraFunctions* f = glFunctions();
    for (auto it = vertexBuffers.begin(); it != vertexBuffers.end();) {
        const int id = it->first;
        if (std::find(outlinedObjects.begin(), outlinedObjects.end(), id) != outlinedObjects.end()) {
            ++it;
            continue;
        }
        if (f) {
            f->glDeleteBuffers(1, &it->second);
            f->glDeleteBuffers(1, &indexBuffers[id]);
        }
        indexBuffers.erase(id);
        // Erasing yields the next valid iterator, which is why the loop header does not advance
        // it.
        it = vertexBuffers.erase(it);
    }
}

// Mode 2 compares with the user's own triangle limit, mode 1 estimates against video memory, and
// any other mode sets no limit.
bool VRealtimeOverlay::overOutlineLimit(long long triangles, long long vertices) const
{
    const VCoreConfiguration config = VContextServices::current().configuration();
    // A triangle is three 4-byte indices and a vertex three 4-byte floats, 12 bytes each:
    // 1,000,000 triangles with 500,000 vertices need 18,000,000 bytes.
    const long long bytes = (triangles + vertices) * 12;
    if (config.disableOutlineMode == 2)
        return triangles > config.disableOutlineLimit;
    if (config.disableOutlineMode != 1)
        return false;
    // Free video memory in kilobytes, asked only of drivers that list the query.
    QOpenGLContext* gl = QOpenGLContext::currentContext();
    // The ATI query writes four integers, so the array must have room for all of them although
    // only the first is used.
    GLint ati[4] = {0, 0, 0, 0};
    GLint nvx = 0;
    if (gl && gl->hasExtension("GL_ATI_meminfo"))
        glGetIntegerv(kVboFreeMemoryAti, ati);
    if (gl && gl->hasExtension("GL_NVX_gpu_memory_info"))
        glGetIntegerv(kTotalAvailableMemoryNvx, &nvx);
    // Empties the error queue, so that a refused query does not turn up in a later error check.
    while (glGetError() != GL_NO_ERROR) {
    }
    // A query that was not asked leaves its zero, so the sum is the value of whichever driver
    // answered.
    const long long free = (long long)ati[0] + nvx;
    // With no figure to go by, the limit is a fixed 512 MiB, about 44.7 million triangles and
    // vertices together.
    if (free <= 0)
        return bytes > 0x20000000LL;
    // Up to 5 million triangles always pass and more than 30 million never do; memory decides in
    // between. 6 million triangles with 3 million vertices need 108,000,000 bytes, so 100,000
    // kilobytes free, or 102,400,000 bytes, is too little.
    return triangles > 5000000 && (free * 1024 < bytes || triangles > 30000000);
}

void VRealtimeOverlay::initOutlineShaders()
{
    // Set before anything can fail, so a driver that rejects the shaders is not asked to compile
    // them again at each drawing.
    shadersInitialised = true;
    QOpenGLExtraFunctions* f = glFunctions();
    if (!f) {
        shaderSupport = false;
        return;
    }
    fillProgram = buildProgram(f, kFillShader);
    if (!fillProgram) {
        shaderSupport = false;
        return;
    }
    edgeProgram = buildProgram(f, kEdgeShader);
    if (!edgeProgram) {
        // The fill program is no use alone. Zeroing its name keeps deleteGlObjects from deleting
        // it a second time.
        f->glDeleteProgram(fillProgram);
        fillProgram = 0;
        shaderSupport = false;
    }
}

// Works in two passes: the parts are drawn white on black into a texture of the view's size, then
// a quad over the whole view turns that mask into an orange band. Expects a current context and
// both programs built. The texture and framebuffer live for this one call.
void VRealtimeOverlay::drawByShader()
{
    QOpenGLExtraFunctions* f = glFunctions();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    f->glUseProgram(fillProgram);
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    // Samples past the border repeat the edge texel, so a part cut off by the view gets no band
    // along the cut.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Nearest sampling keeps the mask at pure black or white for the shader's 0.5 tests. The
    // default minifying filter would also expect mipmaps, which this texture lacks.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    f->glGenFramebuffers(1, &framebuffer);
    f->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    f->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = f->glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // Has to be set before the parts are drawn, because drawNodeMesh and drawMesh read it to
        // choose the cached buffers. An incomplete framebuffer leaves it at 0.
        outlineMethod = 1;
        // The mask has one texel per view pixel, whatever the framebuffer's pixel ratio, so the
        // viewport set for the camera does not fit here.
        glViewport(0, 0, width, height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        for (VNode* node : context->selection()->nodes())
            drawNodeMesh(node, false);
    }
    // Back to the framebuffer the view paints into, which need not be the default one.
    f->glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    if (complete) {
        // The mask is spread over the whole view's framebuffer.
        glViewport(0, 0, framebufferPixels(width, drawingPixelRatio),
                   framebufferPixels(height, drawingPixelRatio));
        f->glUseProgram(edgeProgram);
        // One texel in texture coordinates, the shader's sampling step: 0.00125 for a width of
        // 800. Uniforms go to the program in use, so this must follow glUseProgram.
        f->glUniform1f(f->glGetUniformLocation(edgeProgram, "width"), 1.0f / float(width));
        f->glUniform1f(f->glGetUniformLocation(edgeProgram, "height"), 1.0f / float(height));
        f->glUniform1i(f->glGetUniformLocation(edgeProgram, "img"), 0);
        f->glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_BLEND);
        // The shader's alpha is 0 where its result is black, so blending leaves the view untouched
        // outside the band.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // With both matrices at identity the quad's corners at -1 and 1 are the corners of the
        // viewport.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2f(-1.0f, -1.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex2f(1.0f, -1.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex2f(1.0f, 1.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex2f(-1.0f, 1.0f);
        glEnd();
    }
    f->glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    f->glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // The pivot dots that may follow use the camera again.
    setupCameraProjection();
}

// Marks every pixel the parts cover in the stencil, then draws their edges as thick lines where
// there is no mark. What remains is the part of each line that sticks out past the silhouette;
// edges inside it are hidden.
void VRealtimeOverlay::drawByStencil()
{
    outlineMethod = 2;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    // Writes the mark for each fragment whatever the tests say, so overlapping parts merge into
    // one silhouette.
    glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    // Alpha 0 with blending on makes this pass fill the stencil without changing the picture.
    glColor4f(0.0f, 0.0f, 0.0f, 0.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (VNode* node : context->selection()->nodes())
        drawNodeMesh(node, false);
    glColor4f(1.0f, 0.5f, 0.0f, 0.8f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glLineWidth(2.0f);
    // From here on the stencil is only read, so the lines drawn do not mask one another.
    glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    for (VNode* node : context->selection()->nodes())
        drawNodeMesh(node, false);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}

// Walks the node's children before the node itself, as countSelectionGeometry does, and skips the
// same nodes, so what is drawn matches what was counted.
void VRealtimeOverlay::drawNodeMesh(VNode* node, bool pivotDots)
{
    for (VNode* child : node->children)
        drawNodeMesh(child, pivotDots);
    if (!isPart(node) || node->deleted || !VOverlayScene::objectExists(context, node->objectId))
        return;
    glMatrixMode(GL_MODELVIEW);
    if (pivotDots) {
        double pivot[3];
        node->pivotPoint(pivot);
        // The pivot is drawn without the object's world matrix, as a point in scene coordinates.
        glLoadIdentity();
        glColor3f(1.0f, 0.0f, 0.0f);
        glPointSize(4.0f);
        glBegin(GL_POINTS);
        glVertex3dv(pivot);
        glEnd();
        return;
    }
    // Meshes already in graphics buffers are not copied again.
    VOverlayMesh mesh;
    if (!VOverlayScene::objectMesh(context, node->objectId, mesh, false))
        return;
    // The same test as in drawMesh, and the two must agree: a part of a multi-material object
    // needs the real triangle lists, even if its object is cached.
    const bool partOfMany = mesh.materialSlots > 1 && node->materialId != -1;
    const bool cached = outlineMethod == 1 && !partOfMany && vertexBuffers.count(node->objectId);
    if (!cached && !VOverlayScene::objectMesh(context, node->objectId, mesh))
        return;
    // Loaded after the last objectMesh call, so the matrix belongs to the mesh about to be drawn.
    // The camera is already in the projection matrix.
    glLoadMatrixd(mesh.world);
    drawMesh(node, mesh);
}

// Picks one of three sources: the triangles of one material, the buffers cached under the object
// id, or the mesh arrays in main memory. For a cached object the arrays may be empty, and then
// just the triangle count is read from the mesh.
void VRealtimeOverlay::drawMesh(const VNode* node, const VOverlayMesh& mesh)
{
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    QOpenGLExtraFunctions* f = glFunctions();
    if (mesh.materialSlots > 1 && node->materialId != -1) {
        // A part of a multi-material object: only its material's triangles.
        std::vector<uint32_t> own;
        // Triangle t owns indices 3 * t to 3 * t + 2, so t = 2 copies indices 6, 7 and 8. The
        // result is not cached, because the cache is keyed by object and sibling parts share that
        // key.
        for (int t = 0; t < mesh.triangleCount(); ++t)
            if (mesh.triangleMaterial[size_t(t)] == node->materialId)
                own.insert(own.end(), mesh.triangles.begin() + 3 * t, mesh.triangles.begin() + 3 * t + 3);
        glVertexPointer(3, GL_FLOAT, 0, mesh.vertices.data());
        if (!own.empty())
            glDrawElements(GL_TRIANGLES, GLsizei(own.size()), GL_UNSIGNED_INT, own.data());
    } else if (outlineMethod == 1 && f) {
        const int id = node->objectId;
        if (!vertexBuffers.count(id)) {
            GLuint buffers[2] = {0, 0};
            f->glGenBuffers(2, buffers);
            f->glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
            f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(float)),
                            mesh.vertices.data(), GL_STATIC_DRAW);
            f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
            f->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.triangles.size() * sizeof(uint32_t)),
                            mesh.triangles.data(), GL_STATIC_DRAW);
            vertexBuffers[id] = buffers[0];
            indexBuffers[id] = buffers[1];
        }
        f->glBindBuffer(GL_ARRAY_BUFFER, vertexBuffers[id]);
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffers[id]);
        // With a buffer bound, the pointer is an offset into it, so null means its start.
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glDrawElements(GL_TRIANGLES, GLsizei(3 * mesh.triangleCount()), GL_UNSIGNED_INT, nullptr);
        // Left bound, the buffers would make the next glVertexPointer with a real address be read
        // as an offset.
        f->glBindBuffer(GL_ARRAY_BUFFER, 0);
        f->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    } else {
        glVertexPointer(3, GL_FLOAT, 0, mesh.vertices.data());
        glDrawElements(GL_TRIANGLES, GLsizei(mesh.triangles.size()), GL_UNSIGNED_INT, mesh.triangles.data());
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

// Needs the context that owns the objects to be current. Without one it returns and keeps the
// names, so a later call can still free them.
void VRealtimeOverlay::deleteGlObjects()
{
    QOpenGLExtraFunctions* f = glFunctions();
    if (!f)
        return;
    for (auto& [id, buffer] : vertexBuffers)
        f->glDeleteBuffers(1, &buffer);
    for (auto& [id, buffer] : indexBuffers)
        f->glDeleteBuffers(1, &buffer);
    vertexBuffers.clear();
    indexBuffers.clear();
    if (fillProgram)
        f->glDeleteProgram(fillProgram);
    if (edgeProgram)
        f->glDeleteProgram(edgeProgram);
    fillProgram = edgeProgram = 0;
}
