// The timeline tree over a fixture scene with the real scene manager and timeline context: a
// render context whose general API runs (the bars paint only then), scripted prompts, and
// mouse helpers that carry buttons and modifiers through moves.
#pragma once
#include "RecordingApi.h"
#include "SceneModelTestSupport.h"
#include "TestPrinting.h"
#include "VScriptedPromptService.h"

#include "VRenderContext.h"
#include "VRender_parm.h"
#include "VTimelineEditor.h"
#include "VTimelineTree.h"
#include "VTimelineTreeHeaderView.h"

#include "base/tvk_types.h"
#include "scene/tvk_group.h"
#include "scene/tvk_scene_builder.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidgetItemIterator>

#include <initializer_list>
#include <memory>
#include <utility>

// Puts a VTimelineTree on screen over a scene given as a list of animations and sends mouse events
// to its widgets. A test calls buildScene() first; lookups by name then go from the node to its
// bar and from the bar to its row or editor. The constructor puts its own render context into the
// shared context, and the destructor takes the tree down before it restores the previous one.
// Prompts are answered from answers, whose log a test can read afterwards.
class TimelineTreeTest : public SceneModelTest
{
  protected:
    static constexpr int kNameWidth = 200;

    struct Animation {
        const char* name;
        float start;
        float duration;
        // Animations with the same group number are linked and share one bar; with -1 each gets
        // its own.
        int group = -1;
        const char* installer = "translation";
    };

    TimelineTreeTest() : prompts(&answers)
    {
        previousRender = context->renderContext();
        render.setRenderOutput(new VRender_parm);
        context->setRenderContext(&render);
        // The factory has to be in place before initGeneralApi(), so that the API started there is
        // a RecordingApi.
        render.setApiFactory([] { return new RecordingApi; });
        render.initGeneralApi();
        // The API start hands the scene manager its API; the fixture scene stays the one read.
        manager.set_render_api(&api);
        tree = std::make_unique<VTimelineTree>(&timeline);
        tree->resize(1200, 300);
        tree->setColumnWidth(0, kNameWidth);
        tree->show();
        // Lets the show and layout events run, so that rows and columns have their geometry before
        // a test asks for positions.
        QApplication::processEvents();
    }
    ~TimelineTreeTest() override
    {
        // The member would otherwise live until after this body, and the tree would see the render
        // context change under it.
        tree.reset();
        context->setRenderContext(previousRender);
        context->setMaterialManager(nullptr);
    }

    // Animations on the model "Model" (placed after the rebuild).
    void buildScene(std::initializer_list<Animation> animations)
    {
        fixture.group("Model", tvkGROUP_KEEP_ROW);
        fixture.instance("Part");
        for (const Animation& a : animations)
            fixture.animation(a.installer, a.name, a.group);
        fixture.end();
        rebuild();
        for (const Animation& a : animations)
            place(a.name, a.start, a.duration);
        QApplication::processEvents();
    }
    void place(const char* name, float start, float duration)
    {
        animation(name)->setStart(start);
        animation(name)->setDuration(duration);
    }
    VNode_animation* animation(const char* name) { return VNode_animation::from(node(name)); }
    // value() gives null for an animation that has no bar.
    VTimeline* bar(const char* name) { return timeline.animations().value(animation(name)); }
    QTreeWidgetItem* row(VTimeline* b) { return tree->itemForTimeline(b); }
    QTreeWidgetItem* row(const char* name) { return row(bar(name)); }
    VTimelineEditor* editor(VTimeline* b) { return tree->barEditor(row(b)); }
    VTimelineEditor* editor(const char* name) { return editor(bar(name)); }
    VTimelineTreeHeaderView* header() { return static_cast<VTimelineTreeHeaderView*>(tree->header()); }
    // The names of the rows as shown, top to bottom, with their folder depth as leading dots.
    QStringList shownRows()
    {
        QStringList names;
        // The iterator goes depth first and also visits rows inside collapsed folders, so "Lift"
        // in a closed "Doors" is still listed, as ".Lift".
        for (QTreeWidgetItemIterator it(tree.get()); *it; ++it) {
            QTreeWidgetItem* item = *it;
            int depth = 0;
            for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
                ++depth;
            names << QString(depth, QLatin1Char('.')) + item->text(0);
        }
        return names;
    }

    static void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Qt's rule for mouse events: a move has no causing button, and held buttons appear in
        // buttons alone. A release likewise passes the state after it, without the left button.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
        // Delivered at once and straight to this widget, with no search for a child under the
        // point, so at is in the widget's own coordinates.
        QApplication::sendEvent(widget, &event);
    }
    static void press(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, m);
    }
    static void drag(QWidget* w, QPoint at, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        mouse(w, QEvent::MouseMove, at, Qt::LeftButton, m);
    }
    static void hover(QWidget* w, QPoint at) { mouse(w, QEvent::MouseMove, at, Qt::NoButton); }
    static void release(QWidget* w, QPoint at) { mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton); }

    // Declared before prompts, which is given its address: members are built in this order and
    // destroyed in reverse.
    VScriptedPromptService answers;
    VPromptServiceGuard prompts;
    VRenderContext render{context};
    VRenderContext* previousRender = nullptr;
    // Null in the window tests, whose fixture resets it; row(), editor(), header() and shownRows()
    // need it.
    std::unique_ptr<VTimelineTree> tree;
};
