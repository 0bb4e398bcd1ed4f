// An undo stack, a scene manager and a render context attached to the application context of
// a test fixture (`Base`, which makes `context`), the render context over render APIs of the
// test's kind, its general API started: the set-up of the render-settings, page, toolbar and
// plug-in highlight tests. Everything made for the context goes before it (the render context
// hands the context's material manager back, the undo stack its edits).
#pragma once
#include "RecordingApi.h"
#include "VContext.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <gtest/gtest.h>

#include <memory>

template <typename Base, typename Api = RecordingApi> class RenderCoreTest : public Base
{
  protected:
    void SetUp() override
    {
        Base::SetUp();
        VContext* context = this->context;
        undo = std::make_unique<VUndo>(context);
        scene = std::make_unique<tvkScene_manager>(context);
        context->setUndo(undo.get());
        context->setSceneManager(scene.get());
        render = std::make_unique<VRenderContext>(context);
        context->setRenderContext(render.get());
        render->setApiFactory([this] {
            auto* made = new Api;
            if (!api)
                api = made;
            return made;
        });
        ASSERT_TRUE(render->initGeneralApi());
    }
    // A test's own objects over these go first, then this.
    void TearDown() override
    {
        VContext* context = this->context;
        context->setRenderContext(nullptr);
        render.reset();
        context->setSceneManager(nullptr);
        context->setUndo(nullptr);
        scene.reset();
        undo.reset();
        Base::TearDown();
    }

    std::unique_ptr<VUndo> undo;
    std::unique_ptr<tvkScene_manager> scene;
    std::unique_ptr<VRenderContext> render;
    Api* api = nullptr; // the first API the render context made (its general one)
};
