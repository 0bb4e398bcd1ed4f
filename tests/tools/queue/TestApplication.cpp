// One application object for the whole test program: the link, the children and the stand-in
// master run on its event loop. Jobs travel as registered meta types.
#include "QueueJob.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace
{

class ApplicationEnvironment : public testing::Environment
{
  public:
    void SetUp() override
    {
        application = new QCoreApplication(argc, argv);
        registerQueueJobMetaTypes();
    }
    void TearDown() override { delete application; }

  private:
    int argc = 1;
    char name[24] = "vistrel_queued_test";
    char* argv[2] = {name, nullptr};
    QCoreApplication* application = nullptr;
};

const auto* registered = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
