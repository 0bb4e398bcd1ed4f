// The application object of a widget test program, with the user's data and settings folders
// in a scratch folder and the program's organisation and application names, so settings code
// finds its keys where the program keeps them. A global test environment starts it in its
// SetUp and stops it in its TearDown.
#pragma once
#include <QApplication>
#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

class ScratchHomeApplication
{
  public:
    // The program name is argv[0] of the application (at most 47 characters).
    explicit ScratchHomeApplication(const char* programName)
    {
        std::strncpy(name, programName, sizeof name - 1);
    }
    ScratchHomeApplication(const ScratchHomeApplication&) = delete;
    ScratchHomeApplication& operator=(const ScratchHomeApplication&) = delete;

    void start()
    {
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        QCoreApplication::setOrganizationName("Tarvik");
        QCoreApplication::setApplicationName("Vistrel 5");
        application = std::make_unique<QApplication>(argc, argv);
        // A start page copied just now: no realtime view of a test goes out to the online page.
        QSettings().setValue("WebCrawlLastSync", QDateTime::currentDateTime());
    }
    void stop() { application.reset(); }

  private:
    QTemporaryDir home;
    int argc = 1;
    char name[48] = {};
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
};
