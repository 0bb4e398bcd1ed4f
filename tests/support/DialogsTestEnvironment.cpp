// The application object of the dialog tests, with the user's folders in a scratch folder.
#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace
{

class DialogsEnvironment : public testing::Environment
{
  public:
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        application = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { application.reset(); }

  private:
    QTemporaryDir home;
    int argc = 1;
    char name[40] = "vistrel_main_window_dialogs_test";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};

const auto* registered = testing::AddGlobalTestEnvironment(new DialogsEnvironment);

} // namespace
