/*
 * Gives the whole test program one Qt application and a private home folder. The environment
 * object is registered during static initialisation, and GoogleTest calls its SetUp() before the
 * first test. SetUp() publishes the folder in an environment variable and points the XDG folders
 * into it before the application object exists. testHomeFolder() reads the same variable, so it
 * has a useful value only after that.
 */
#include "CoreTestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace
{

const char* const kHomeVariable = "VISTREL_CORE_TEST_HOME";

class CoreEnvironment : public testing::Environment
{
  public:
    void SetUp() override
    {
        // A child process of a death test inherits the variable and so the parent's folder.
        if (qEnvironmentVariableIsEmpty(kHomeVariable)) {
            folder = new QTemporaryDir;
            qputenv(kHomeVariable, folder->path().toUtf8());
        }
        const QString home = qEnvironmentVariable(kHomeVariable);
        qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
        QCoreApplication::setOrganizationName("Tarvik");
        QCoreApplication::setApplicationName("Vistrel 5");
        // QGuiApplication keeps references to argc and argv, so both are members that outlive it.
        application = new QGuiApplication(argc, argv);
    }
    void TearDown() override
    {
        delete application;
        // In a child process that inherited the variable this pointer is null, so the parent's
        // folder is left alone.
        delete folder;
    }

  private:
    int argc = 1;
    char name[32] = "vistrel_app_core_test";
    char* argv[2] = {name, nullptr};
    QGuiApplication* application = nullptr;
    QTemporaryDir* folder = nullptr;
};

const auto* registered = testing::AddGlobalTestEnvironment(new CoreEnvironment);

} // namespace

QString testHomeFolder()
{
    return qEnvironmentVariable(kHomeVariable);
}
