// The render dialog's pages over a real render context with a recording render API, a
// configuration and a timeline; and a timeline animation of a chosen length.
#pragma once
#include "RenderContextTestSupport.h"
#include "VNode.h"
#include "VRender_parm.h"
#include "VTimelineContext.h"

#include "scene/tvk_animation.h"
#include "scene/tvk_group_item.h"

#include <QLineEdit>

#include <memory>

// An animation node whose engine animation runs from 0 for `seconds`.
struct TimelineAnimation {
    explicit TimelineAnimation(float seconds)
    {
        animation.duration = seconds;
        item.animation = &animation;
        node.type = NodeAnimation;
        node.item = &item;
    }
    tvkAnimation animation{nullptr, "rotation", "Spin"};
    tvkGroup_item item{nullptr, tvkITEM_ANIMATION};
    VNode_animation node;
};

class RenderPagesTest : public RenderContextTest
{
  protected:
    void SetUp() override
    {
        RenderContextTest::SetUp();
        timeline = std::make_unique<VTimelineContext>(context);
        context->setTimeline(timeline.get());
        record = render->renderOutput();
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override
    {
        context->setTimeline(nullptr);
        timeline.reset();
        RenderContextTest::TearDown();
    }

    // A field edited and left, as the user does it.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setText(text);
        emit edit->editingFinished();
    }

    std::unique_ptr<VTimelineContext> timeline;
    VRender_parm* record = nullptr;
};
