// One GUI application object for the whole test program (pixmaps need it). It is a
// QGuiApplication, not a QApplication, so code that asks the user takes its headless path.
#include <gtest/gtest.h>

#include <QGuiApplication>

namespace
{

class ApplicationEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application = new QGuiApplication(argc, argv); }
    void TearDown() override { delete application; }

  private:
    int argc = 1;
    char name[16] = "utility_tests";
    char* argv[2] = {name, nullptr};
    QGuiApplication* application = nullptr;
};

const auto* registered = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
