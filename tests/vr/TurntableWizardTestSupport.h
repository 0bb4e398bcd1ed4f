// The turntable wizard over a real render context, camera context, selection and timeline, a
// fixture scene whose parts have boxes given by the test, a scripted prompt service and a
// render dialog that records what the wizard hands it.
#pragma once
#include "RenderPagesTestSupport.h"
#include "SceneFixture.h"
#include "SceneModelApi.h"
#include "VCameraContext.h"
#include "VScriptedPromptService.h"
#include "VSelection.h"
#include "VTurntableRenderHost.h"
#include "VVRSettings.h"
#include "VVRWizard.h"

#include <QCoreApplication>

#include <map>
#include <memory>
#include <string>

// The fixture scene's parts answer with the boxes the test gives them by name.
class BoxApi : public SceneModelApi
{
  public:
    using SceneModelApi::SceneModelApi;
    struct Box {
        double min[3];
        double max[3];
    };
    bool get_object_bounds(int objectId, double min[3], double max[3]) override
    {
        const tvkObject* object = tvk_object_from_id(fixture.scene(), objectId);
        if (!object || !boxes.count(object->name))
            return false;
        const Box& box = boxes.at(object->name);
        std::copy(box.min, box.min + 3, min);
        std::copy(box.max, box.max + 3, max);
        return true;
    }
    std::map<std::string, Box> boxes;
};

// What the wizard asks of the render dialog, with the answer the test chose.
class RecordingRenderHost : public VTurntableRenderHost
{
  public:
    bool renderVRNow() override
    {
        ++renders;
        return accept;
    }
    void showVRSettings() override { ++shows; }
    void refreshVRSettings() override { ++refreshes; }

    bool accept = true;
    int renders = 0;
    int shows = 0;
    int refreshes = 0;
};

class TurntableWizardTest : public RenderPagesTest
{
  protected:
    void SetUp() override
    {
        RenderPagesTest::SetUp();
        selection = std::make_unique<VSelection>(context);
        context->setSelection(selection.get());
        camera = std::make_unique<VCameraContext>(context);
        context->setCamera(camera.get());
        // The first frame shown: camera changes are announced from here on.
        render->loadScene(QStringLiteral("fixture.bip"));
        render->waitForSceneLoader();
        // The loader's end reaches the render context as a queued signal.
        QCoreApplication::sendPostedEvents();
        ASSERT_TRUE(render->firstFrameAnnounced());
        render->setRealtimeResolution(1200, 675);
        camera->setViewSize(1200, 675);
        vr().setDefaults();
    }
    void TearDown() override
    {
        wizard.reset();
        context->setCamera(nullptr);
        camera.reset();
        context->setSelection(nullptr);
        selection.reset();
        timeline->clear();
        RenderPagesTest::TearDown();
    }

    VVRSettings& vr() { return render->turntableSettings(); }
    // The timeline holds one animation of this length.
    void animateFor(float seconds)
    {
        spin = std::make_unique<TimelineAnimation>(seconds);
        timeline->addAnimation(&spin->node);
    }
    VVRWizard& makeWizard()
    {
        wizard = std::make_unique<VVRWizard>(nullptr, &host, context);
        return *wizard;
    }
    template <typename Page> Page* pageOf(int index) { return qobject_cast<Page*>(wizard->page(index)); }

    // A scene: one model with two parts side by side, a hidden group holding a third, a deleted
    // group far away, a light and a camera.
    void buildScene()
    {
        boxApi.boxes = {
            {"Left", {{-1, 0, -1}, {1, 2, 1}}},
            {"Right", {{1, 0, -1}, {3, 2, 1}}},
            {"Inner", {{0, 0, 0}, {1, 1, 1}}},
            {"Far", {{50, 50, 50}, {60, 60, 60}}},
        };
        fixture.group("Model");
        fixture.instance("Left");
        fixture.instance("Right");
        fixture.group("Hidden");
        fixture.instance("Inner");
        fixture.end();
        fixture.group("Gone");
        fixture.instance("Far");
        fixture.end();
        fixture.light("Lamp");
        fixture.end();
        fixture.camera("Shot");
        fixture.finish();
        scene->set_render_api(&boxApi);
        scene->rebuild_tree();
        model()->findByName("Hidden")->shown = 0;
        model()->findByName("Gone")->deleted = 1;
    }
    VNode* model() { return scene->top_nodes().front(); }

    VScriptedPromptService prompts;
    VPromptServiceGuard promptGuard{&prompts};
    SceneFixture fixture;
    BoxApi boxApi{fixture};
    std::unique_ptr<VSelection> selection;
    std::unique_ptr<VCameraContext> camera;
    RecordingRenderHost host;
    std::unique_ptr<VVRWizard> wizard;
    std::unique_ptr<TimelineAnimation> spin;
};
