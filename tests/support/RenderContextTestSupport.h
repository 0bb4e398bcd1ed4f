// An application context with a configuration, an undo stack, a scene manager and a render
// context over a recording render API: the set-up of the page and toolbar tests.
#pragma once
#include "ContextTestSupport.h"
#include "RenderCoreTestSupport.h"
#include "VConfigurationContext.h"

class RenderContextTest : public RenderCoreTest<ContextTest>
{
  protected:
    void SetUp() override
    {
        RenderCoreTest::SetUp();
        context->setConfiguration(&configuration);
    }
    // A test's own objects over these go first, then this.
    void TearDown() override
    {
        context->setConfiguration(nullptr);
        RenderCoreTest::TearDown();
    }

    VConfigurationContext configuration{5, QString()};
};
