// An application context with a configuration, an undo stack, a scene manager and a render
// context over a recording render API: the set-up of the page and toolbar tests. Everything
// made for the context goes before it (the render context hands the context's material
// manager back, the undo stack its edits).
#pragma once
#include "ContextTestSupport.h"
#include "RecordingApi.h"
#include "VConfigurationContext.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <memory>

class RenderContextTest : public ContextTest
{
  protected:
    void SetUp() override
    {
        ContextTest::SetUp();
        context->setConfiguration(&configuration);
        undo = std::make_unique<VUndo>(context);
        scene = std::make_unique<tvkScene_manager>(context);
        context->setUndo(undo.get());
        context->setSceneManager(scene.get());
        render = std::make_unique<VRenderContext>(context);
        context->setRenderContext(render.get());
        render->setApiFactory([this] {
            auto* made = new RecordingApi;
            if (!api)
                api = made;
            return made;
        });
        ASSERT_TRUE(render->initGeneralApi());
    }
    // A test's own objects over these go first, then this.
    void TearDown() override
    {
        context->setConfiguration(nullptr);
        context->setRenderContext(nullptr);
        render.reset();
        context->setSceneManager(nullptr);
        context->setUndo(nullptr);
        scene.reset();
        undo.reset();
        ContextTest::TearDown();
    }

    VConfigurationContext configuration{5, QString()};
    std::unique_ptr<VUndo> undo;
    std::unique_ptr<tvkScene_manager> scene;
    std::unique_ptr<VRenderContext> render;
    RecordingApi* api = nullptr; // the first API the render context made (its general one)
};
