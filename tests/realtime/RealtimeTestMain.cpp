// The application object of the realtime view tests and the per-user folders they write into.
#include "GlDriverPin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

namespace
{

class RealtimeEnvironment : public testing::Environment
{
  public:
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", (folder.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toUtf8());
        QCoreApplication::setOrganizationName("Tarvik");
        QCoreApplication::setApplicationName("Vistrel 5");
        application = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        keepGlDriversLoaded();
        delete application;
    }

  private:
    QTemporaryDir folder;
    int argc = 1;
    char name[32] = "vistrel_realtime_view_test";
    char* argv[2] = {name, nullptr};
    QApplication* application = nullptr;
};

const auto* registered = testing::AddGlobalTestEnvironment(new RealtimeEnvironment);

} // namespace
