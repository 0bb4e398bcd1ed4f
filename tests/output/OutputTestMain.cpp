// The application object of the output window tests and the per-user folders they write into.
#include "GlDriverPin.h"
#include "ScratchHomeApplication.h"

#include <gtest/gtest.h>

namespace
{

class OutputEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application.start(); }
    void TearDown() override
    {
        keepGlDriversLoaded();
        application.stop();
    }

  private:
    ScratchHomeApplication application{"vistrel_output_test"};
};

const auto* registered = testing::AddGlobalTestEnvironment(new OutputEnvironment);

} // namespace
