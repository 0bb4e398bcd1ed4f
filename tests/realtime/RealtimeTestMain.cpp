// The application object of the realtime view tests and the per-user folders they write into.
#include "ScratchHomeApplication.h"
#include "GlDriverPin.h"

#include <gtest/gtest.h>

namespace
{

class RealtimeEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application.start(); }
    void TearDown() override
    {
        keepGlDriversLoaded();
        application.stop();
    }

  private:
    ScratchHomeApplication application{"vistrel_realtime_view_test"};
};

const auto* registered = testing::AddGlobalTestEnvironment(new RealtimeEnvironment);

} // namespace
