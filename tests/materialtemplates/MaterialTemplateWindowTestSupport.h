// The template window over mat.bip in the real render API, with a template store in a
// scratch folder and scripted prompts.
#pragma once
#include "VContext.h"
#include "VMaterialTemplate.h"
#include "VMaterialTemplateManager.h"
#include "VScriptedPromptService.h"
#include "VSelection.h"
#include "VTimelineContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include "render_api/tvkRT_drained_api.h"
#include "tvkRT_init_parm.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Gives each test a real render API loaded with mat.bip, a node tree built from it and a template
// store in a temporary folder. The shared VContext is pointed at these members in SetUp and turned
// back in TearDown, so nothing in it refers to a finished test. Questions the window asks are
// answered from the scripted prompts, whose log the tests read.
class MaterialTemplateWindowTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/mat.bip"), 0);
        ASSERT_TRUE(root.isValid());
        previousSelection = context->selection();
        previousTimeline = context->timeline();
        previousStore = context->materialTemplates();
        context->setRealtimeApi(&api);
        context->setUndo(&undo);
        context->setSelection(&selection);
        context->setTimeline(&timeline);
        context->setSceneManager(&scene);
        // The scene needs its API before rebuild_tree can build the nodes that part() searches.
        scene.set_render_api(&api);
        scene.rebuild_tree();
        makeStore();
    }
    void TearDown() override
    {
        // The context lets go of the store before the store is destroyed.
        context->setMaterialTemplates(previousStore);
        store.reset();
        undo.clear();
        selection.clear(false);
        scene.clear_nodes();
        context->setSceneManager(nullptr);
        context->setSelection(previousSelection);
        context->setTimeline(previousTimeline);
        context->setUndo(nullptr);
        context->setRealtimeApi(nullptr);
        // Commands still queued must finish before the API shuts down.
        api.wait_for_commands();
        api.exit();
    }
    // A store over the scratch template folder as it is now.
    void makeStore()
    {
        // The assignment below destroys the old store, so the context drops it first. Template
        // pointers taken from the old store are invalid afterwards.
        context->setMaterialTemplates(nullptr);
        store = std::make_unique<VMaterialTemplateManager>(
            VMaterialTemplateManager::FolderList{{templates(), false}});
        context->setMaterialTemplates(store.get());
    }
    QString templates(const QString& below = {}) const
    {
        return root.filePath(QStringLiteral("templates/") + below);
    }
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as empty, so a content check fails instead of the
        // helper.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The rows as the rule file on disk holds them.
    static std::vector<VMaterialTemplateMapping> rowsOnDisk(const QString& path)
    {
        VMaterialTemplate reread;
        reread.load(path);
        return reread.mappings;
    }
    VNode* part(const char* name) const { return scene.top_nodes().front()->findByName(QByteArray(name)); }

    VContext* context = VContext::instance();
    tvkRT_drained_api api;
    VUndo undo{context};
    VSelection selection{context};
    VTimelineContext timeline{context};
    tvkScene_manager scene{context};
    QTemporaryDir root;
    std::unique_ptr<VMaterialTemplateManager> store;
    VScriptedPromptService prompts;
    // Declared after prompts and so destroyed before it: the guard never outlasts the service it
    // points to.
    VPromptServiceGuard guard{&prompts};
    VSelection* previousSelection = nullptr;
    VTimelineContext* previousTimeline = nullptr;
    VMaterialTemplateManager* previousStore = nullptr;
};
