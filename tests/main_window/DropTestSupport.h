// The drop handling over a loaded scene (tests/data/drop.bip: three cards on an empty
// background) with the real render API, scene manager, undo and main material manager, a
// window that records the file events posted to it, and synthetic drag events.
#pragma once
#include "VContext.h"
#include "VFileEvents.h"
#include "VMainWindowDrops.h"
#include "VNode.h"
#include "VSelection.h"
#include "VUndo.h"
#include "VTimelineContext.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "render_api/tvkRT_drained_api.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkShader_edit.h"
#include "scene/tvk_material.h"
#include "scene/tvk_shader.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Keeps the file events posted to it instead of acting on them.
class RecordingWindow : public QWidget
{
  public:
    // A copy of what matters in the event, since Qt deletes a posted event once it is delivered.
    struct Posted {
        int type;
        QString path;
    };
    std::vector<Posted> posted;

  protected:
    bool event(QEvent* event) override
    {
        // The test is on the class and not on the type number, so each VFileEvent is kept and
        // reported as handled; other events go on to QWidget.
        if (auto* file = dynamic_cast<VFileEvent*>(event)) {
            posted.push_back({int(event->type()), file->path});
            return true;
        }
        return QWidget::event(event);
    }
};

class DropTest : public testing::Test
{
  protected:
    // Ids of the materials in the loaded scene, used with edit_material() and top(); they have to
    // agree with the scene file.
    static constexpr int kPlastic = 11;
    static constexpr int kMetal = 12;
    static constexpr int kFilm = 13;

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/drop.bip"), 0);
        ASSERT_EQ(api.setup_scene(true), 0); // picking traces the prepared scene
        // The context is one instance for the whole process, so its selection and timeline are
        // kept here for TearDown() to put back.
        previousSelection = context->selection();
        previousTimeline = context->timeline();
        // The context has to know the API, undo, selection, timeline and scene manager before the
        // tree is rebuilt and the material manager is created from it.
        context->setRealtimeApi(&api);
        context->setUndo(&undo);
        context->setSelection(&selection);
        context->setTimeline(&timeline);
        context->setSceneManager(&scene);
        scene.set_render_api(&api);
        scene.rebuild_tree();
        materials = tvkMaterial_manager::create(context);
        // These flags live in the shared context too, so they are reset in case an earlier test
        // left them set.
        context->setDropHint(0);
        context->setDragPreviewActive(false);
        context->setFileDialogOpen(false);

        // The 64 x 48 size is the range pixelOf() and background() search. The offset keeps view
        // and screen positions apart: a cursor at (10, 5) is (210, 105) on the screen.
        view.setGeometry(200, 100, 64, 48);
        drops = std::make_unique<VMainWindowDrops>(context, &window);
        // Stands in for the real pointer. It reads the cursor member at each call, so move() and
        // drop() set that member before they send their event.
        drops->cursorPosition = [this] { return view.mapToGlobal(cursor); };
    }

    void TearDown() override
    {
        // The drop handler goes first, while the context and window it was given are intact. Undo
        // and selection are emptied before the managers and the API are detached, and the API
        // finishes its waiting commands before it exits.
        drops.reset();
        undo.clear();
        selection.clear(false);
        context->setMaterialManager(nullptr);
        context->setSceneManager(nullptr);
        context->setSelection(previousSelection);
        context->setTimeline(previousTimeline);
        context->setRealtimeApi(nullptr);
        context->setUndo(nullptr);
        api.wait_for_commands();
        api.exit();
    }

    // The first view pixel (row by row) that shows the named object.
    QPoint pixelOf(const char* name)
    {
        // Rows are the outer loop: an object covering (20, 7) and (19, 8) gives (20, 7). The
        // result is a pixel on its edge, not its centre, and if none is found a failure is
        // recorded and (0, 0) returned.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (VNode* node = scene.node_at_pixel(x, y); node && node->name == name)
                    return {x, y};
        ADD_FAILURE() << "no pixel shows " << name;
        return {};
    }
    QPoint background()
    {
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                if (!scene.node_at_pixel(x, y))
                    return {x, y};
        ADD_FAILURE() << "no background pixel";
        return {};
    }

    // An image file of the test's own.
    QString image(const QString& name, int width = 8, int height = 4)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        const QString path = scratch.filePath(name);
        // The format is named, so the content is PNG whatever extension the caller chose; a second
        // call with the same name overwrites the file.
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }
    QString file(const QString& name, const QByteArray& text = "x")
    {
        // The default text makes a file that exists but holds no real content of its kind. It is
        // closed on return, so the text is on disk when the caller uses the path.
        const QString path = scratch.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return path;
    }
    static std::unique_ptr<QMimeData> urls(const QStringList& paths)
    {
        // The caller owns the data and must keep it until the call that uses it returns, because
        // the drag events hold only a pointer.
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> list;
        for (const QString& path : paths)
            list << QUrl::fromLocalFile(path);
        data->setUrls(list);
        return data;
    }

    bool enter(const QMimeData* data)
    {
        QDragEnterEvent event(QPoint(1, 1), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // Starting from not accepted, a true result can only come from the handler; move() and
        // drop() do the same.
        event.setAccepted(false);
        drops->dragEnter(&event, &view);
        return event.isAccepted();
    }
    bool move(const QMimeData* data, QPoint at)
    {
        // The event's position and the position the handler asks for must agree, so the cursor is
        // set before the event is handled.
        cursor = at;
        QDragMoveEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        drops->dragMove(&event, &view);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        drops->dragLeave(&event, &view);
    }
    bool drop(const QMimeData* data, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        cursor = at;
        QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, modifiers);
        event.setAccepted(false);
        drops->drop(&event, &view);
        // File events are posted, not sent. Delivering them here fills window.posted before drop()
        // returns, without an event loop.
        QCoreApplication::sendPostedEvents(&window);
        return event.isAccepted();
    }

    // The id must be one of the loaded scene's materials, since the lookup is used unchecked.
    tvkShader* top(int id) { return tvk_material_get(api.scene(), id)->shader(); }
    // Gives null for a missing shader or an unknown parameter. The pointer leads to the shader's
    // own value, and the caller has to know its type.
    static const void* value(const tvkShader* shader, const char* name)
    {
        const int index = shader ? shader->parameter_index(name) : -1;
        return index >= 0 ? shader->value(index) : nullptr;
    }
    static std::vector<float> color(const tvkShader* shader, const char* name)
    {
        const auto* rgb = static_cast<const float*>(value(shader, name));
        // An empty vector means there is no such parameter, which keeps it apart from black, three
        // zeros.
        return rgb ? std::vector<float>{rgb[0], rgb[1], rgb[2]} : std::vector<float>{};
    }
    // Makes no checks of its own, unlike value(): the shader must not be null.
    static tvkShader* sub(const tvkShader* shader, const char* name)
    {
        return shader->sub_shader(shader->parameter_index(name));
    }
    static std::string text(const tvkShader* shader, const char* name)
    {
        // The value is a pointer to a string pointer, so either level may be null; both give "".
        const auto* t = static_cast<const char* const*>(value(shader, name));
        return t && *t ? *t : "";
    }
    // The image file the material's top shader shows through that parameter ("" for none).
    std::string mapFile(int id, const char* parameter)
    {
        tvkShader* base = top(id);
        tvkShader* map = base ? sub(base, parameter) : nullptr;
        return map ? text(map, "texture") : "";
    }

    QTemporaryDir scratch;
    tvkRT_drained_api api;
    // Declared ahead of the objects built from it, as members are initialised in this order.
    VContext* context = VContext::instance();
    VUndo undo{context};
    VSelection selection{context};
    VTimelineContext timeline{context};
    tvkScene_manager scene{context};
    VSelection* previousSelection = nullptr;
    VTimelineContext* previousTimeline = nullptr;
    tvkMaterial_manager* materials = nullptr;
    RecordingWindow window;
    QWidget view;
    QPoint cursor;
    // Last, so it is destroyed before the window and view it works with, even when TearDown() has
    // not reset it.
    std::unique_ptr<VMainWindowDrops> drops;
};
