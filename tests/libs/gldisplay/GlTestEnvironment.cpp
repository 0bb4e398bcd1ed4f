// The application object the GL tests need for their contexts.
#include "GlDriverPin.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class GlEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application = std::make_unique<QGuiApplication>(argc, argv); }
    void TearDown() override
    {
        keepGlDriversLoaded();
        application.reset();
    }

  private:
    // QGuiApplication keeps a reference to argc and uses argv for its whole life, so both are
    // members that outlive it.
    int argc = 1;
    char name[24] = "vistrel_gldisplay_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> application;
};

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
const auto* registered = testing::AddGlobalTestEnvironment(new GlEnvironment);

} // namespace
