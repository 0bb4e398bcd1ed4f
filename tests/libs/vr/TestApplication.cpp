// One application object for the whole test program: images need it, and the bundle's replace
// question is asked only where the program has windows.
#include "VVRWebPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QUrl>

namespace
{

class ApplicationEnvironment : public testing::Environment
{
  public:
    void SetUp() override
    {
        application = new QApplication(argc, argv);
        VVRWebPage::setUrlOpener([](const QUrl&) {}); // no browser from the tests
    }
    void TearDown() override { delete application; }

  private:
    int argc = 1;
    char name[16] = "vr_tests";
    char* argv[2] = {name, nullptr};
    QApplication* application = nullptr;
};

const auto* registered = testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
