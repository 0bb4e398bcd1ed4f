// One core application object for the whole test program: the local link runs on its event
// loop.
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
    char name[24] = "rtnetwork_common_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication* application = nullptr;
};

const auto* registered = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

// Under AddressSanitizer any allocation above 64 MiB ends the program: a reader that trusts a
// size or count from a packet fails its test there instead of passing on a large machine.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=64:allocator_may_return_null=0";
}
