// The timeline over a fixture scene with the real scene manager: a model with three
// animations, two of them linked, a render context whose render settings the timeline writes,
// and a clock the test steps.
#pragma once
#include "SceneModelTestSupport.h"

#include "VRenderContext.h"
#include "VRender_parm.h"

#include "scene/tvk_animation.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"

#include <QTimer>

class TimelineTest : public SceneModelTest
{
  protected:
    // The group id the fixture gives the linked pair.
    static constexpr int kLinkedGroup = 7;

    TimelineTest()
    {
        previousRender = context->renderContext();
        output = new VRender_parm;
        render.setRenderOutput(output);
        context->setRenderContext(&render);
        context->setSceneCounter(0);
        timeline.setClock([this] { return clockMs; });
    }
    ~TimelineTest() override { context->setRenderContext(previousRender); }

    // "Spin" 1.0 s + 2.0 s and "Swing" linked to it, "Slide" 0.5 s + 1.0 s, on "Model" with
    // the part "Part".
    void buildScene()
    {
        fixture.group("Model", tvkGROUP_KEEP_ROW);
        fixture.instance("Part");
        fixture.animation("rotation", "Spin", kLinkedGroup);
        fixture.animation("rotation", "Swing", kLinkedGroup);
        fixture.animation("translation", "Slide");
        fixture.end();
        rebuild();
        place("Spin", 1.0f, 2.0f);
        place("Swing", 1.0f, 2.0f);
        place("Slide", 0.5f, 1.0f);
    }
    void place(const char* name, float start, float duration)
    {
        animation(name)->setStart(start);
        animation(name)->setDuration(duration);
    }
    VNode_animation* animation(const char* name) { return VNode_animation::from(node(name)); }
    VAnimationTimeline* bar(const char* name) { return timeline.animations().value(animation(name)); }
    // One more realtime frame shown.
    void showFrame() { context->countFrame(); }
    void tick(qint64 elapsedMs)
    {
        clockMs += elapsedMs;
        QMetaObject::invokeMethod(&timeline, "onPlaybackTimerTimeout");
    }

    VRenderContext render{context};
    VRender_parm* output = nullptr;
    VRenderContext* previousRender = nullptr;
    qint64 clockMs = 1000;
};
