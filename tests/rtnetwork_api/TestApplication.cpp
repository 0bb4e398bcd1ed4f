// One core application object for the whole test program: sockets, timers and queued signals
// run on its event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>

namespace
{

class ApplicationEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application = new QCoreApplication(argc, argv); }
    void TearDown() override { delete application; }

  private:
    int argc = 1;
    char name[24] = "rtnetwork_api_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication* application = nullptr;
};

const auto* registered = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
