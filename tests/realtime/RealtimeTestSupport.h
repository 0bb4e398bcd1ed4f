// The application context of the realtime view tests: services answered by the test, a
// render context whose general API is a FrameApi, undo, camera, selection, scene manager and
// the realtime context.
#pragma once
#include "FrameApi.h"
#include "VCameraContext.h"
#include "VContext.h"
#include "VContextServices.h"
#include "VRealtimeContext.h"
#include "VRenderContext.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class RealtimeServices : public VContextServices
{
  public:
    struct Message {
        QString title;
        QString text;
    };
    void critical(const QString& title, const QString& text) override { messages.push_back({title, text}); }
    void warning(const QString& title, const QString& text) override { messages.push_back({title, text}); }
    VCoreConfiguration configuration() const override { return config; }
    void disableStereoMode() override { config.stereoModeEnable = false; }
    void storeDefaultResolution(int, int) override {}

    VCoreConfiguration config;
    std::vector<Message> messages;
};

class RealtimeTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The view's tests draw 8-bit frames unless they ask for the float path.
        services.config.enableGpu = false;
        VContextServices::install(&services);
        VContext::destroyInstance();
        context = VContext::instance();
        context->setKeepAspect(false);
        render = std::make_unique<VRenderContext>(context);
        context->setRenderContext(render.get());
        render->setApiFactory([this] {
            auto* api = new FrameApi;
            made.push_back(api);
            return api;
        });
        undo = std::make_unique<VUndo>(context);
        context->setUndo(undo.get());
        realtime = std::make_unique<VRealtimeContext>(context);
        context->setRealtime(realtime.get());
        camera = std::make_unique<VCameraContext>(context);
        context->setCamera(camera.get());
        scene = std::make_unique<tvkScene_manager>(context);
        context->setSceneManager(scene.get());
        selection = std::make_unique<VSelection>(context);
        context->setSelection(selection.get());
    }
    void TearDown() override
    {
        context->setMaterialManager(nullptr); // made by the API start; the context deletes it here
        context->setRealtime(nullptr);
        context->setCamera(nullptr);
        context->setSelection(nullptr);
        context->setUndo(nullptr);
        context->setRenderContext(nullptr);
        context->setSceneManager(nullptr);
        realtime.reset();
        render.reset();
        selection.reset();
        scene.reset();
        camera.reset();
        undo.reset();
        VContext::destroyInstance();
        VContextServices::install(nullptr);
    }

    // Starts the general API; the first API made is the view's.
    FrameApi* startApi()
    {
        EXPECT_TRUE(render->initGeneralApi());
        if (made.empty())
            return nullptr;
        scene->set_render_api(made.front());
        return made.front();
    }

    RealtimeServices services;
    VContext* context = nullptr;
    std::unique_ptr<VRenderContext> render;
    std::unique_ptr<VUndo> undo;
    std::unique_ptr<VRealtimeContext> realtime;
    std::unique_ptr<VCameraContext> camera;
    std::unique_ptr<tvkScene_manager> scene;
    std::unique_ptr<VSelection> selection;
    std::vector<FrameApi*> made; // owned by the render context
};
