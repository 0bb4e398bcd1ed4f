// The render dialog's pages over a real render context with a recording render API, a
// configuration and a timeline.
#pragma once
#include "RenderContextTestSupport.h"
#include "TimelineTestSupport.h"
#include "VNode.h"
#include "VRender_parm.h"
#include "VTimelineContext.h"

#include <QLineEdit>

#include <memory>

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
