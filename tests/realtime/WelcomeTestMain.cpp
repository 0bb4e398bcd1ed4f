// The application object of the welcome panel's tests, with the per-user folders in scratch
// space (the start page's local copy goes into the data folder there).
#include "ScratchHomeApplication.h"

#include <gtest/gtest.h>

namespace
{

class WelcomeEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application.start(); }
    void TearDown() override { application.stop(); }

  private:
    ScratchHomeApplication application{"vistrel_welcome_test"};
};

const auto* registered = testing::AddGlobalTestEnvironment(new WelcomeEnvironment);

} // namespace
