// A library page's update: the library's full load (mode 0) or a rescan of a folder (mode 1).
#pragma once
#include <QThread>

class VAbstractLibrary;
class VLibraryFolder;

class LibraryUpdateThread : public QThread
{
    Q_OBJECT

  public:
    LibraryUpdateThread(int mode, VAbstractLibrary* library, VLibraryFolder* folder)
        : mode(mode), library(library), folder(folder)
    {
    }

  protected:
    void run() override;

  private:
    int mode;
    VAbstractLibrary* library;
    VLibraryFolder* folder;
};
