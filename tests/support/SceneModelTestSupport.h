// A scene manager, undo manager and selection wired to a fixture scene, and a sink that
// keeps the engine's messages.
#pragma once
#include "SceneFixture.h"
#include "SceneModelApi.h"
#include "VContext.h"
#include "VNode.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include "runtime/tvk_messages.h"
#include "TimelineTestSupport.h"
#include "VTimelineContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Gathers message text by severity and points a shared context at managers that live as long as
// one test. The log keeps what its registration returned and hands that back in its destructor, so
// nested logs have to end in reverse order. The test class installs its own members in the context
// and takes them out again before they are destroyed. A test fills the fixture's scene, calls
// rebuild() to mirror it, then finds nodes by name.
class MessageLog : public tvkMessages
{
  public:
    MessageLog() : previous(tvk_register_messages_class(this)) {}
    ~MessageLog() override { tvk_register_messages_class(previous); }
    void info(const char* text) override { infos.emplace_back(text); }
    void warning(const char* text) override { warnings.emplace_back(text); }
    void critical(const char* text) override { criticals.emplace_back(text); }
    // Errors share the list of critical messages, so a check on criticals covers both.
    void error(const char* text) override { criticals.emplace_back(text); }

    std::vector<std::string> infos;
    std::vector<std::string> warnings;
    std::vector<std::string> criticals;

  private:
    tvkMessages* previous;
};

class SceneModelTest : public testing::Test
{
  protected:
    SceneModelTest() : api(fixture), undo(context), selection(context), timeline(context), manager(context)
    {
        // Read before the setters below replace them, because the destructor puts these two back.
        previousSelection = context->selection();
        previousTimeline = context->timeline();
        context->setRealtimeApi(&api);
        context->setUndo(&undo);
        context->setSceneManager(&manager);
        context->setSelection(&selection);
        context->setTimeline(&timeline);
        manager.set_render_api(&api);
    }
    ~SceneModelTest() override
    {
        selection.clear(false);
        context->setRealtimeApi(nullptr);
        context->setUndo(nullptr);
        context->setSceneManager(nullptr);
        context->setSelection(previousSelection);
        context->setTimeline(previousTimeline);
    }

    // Ends the fixture's batch and mirrors it.
    VNode* rebuild()
    {
        fixture.finish();
        manager.rebuild_tree();
        // Null means the rebuilt tree has no top node.
        return manager.top_nodes().empty() ? nullptr : manager.top_nodes().front();
    }
    VNode* node(const char* name) { return rebuilt()->findByName(name); }
    // Needs a tree with at least one top node, so rebuild() comes first; node() has the same need.
    VNode* rebuilt() { return manager.top_nodes().front(); }

    // The order of these members matters: the context and the fixture are passed to the
    // constructors of those below.
    VContext* context = VContext::instance();
    SceneFixture fixture;
    SceneModelApi api;
    VUndo undo;
    VSelection selection;
    VTimelineContext timeline;
    tvkScene_manager manager;
    VSelection* previousSelection = nullptr;
    VTimelineContext* previousTimeline = nullptr;
};
