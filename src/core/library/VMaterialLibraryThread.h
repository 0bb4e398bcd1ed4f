// The material library's loading thread.
#pragma once
#include <QThread>

class VMaterialLibrary;

class VMaterialLibraryThread : public QThread
{
    Q_OBJECT

  public:
    explicit VMaterialLibraryThread(VMaterialLibrary* library) : library(library) {}

  protected:
    void run() override;

  private:
    // The thread does not own the library, which must exist for as long as run() works on it.
    VMaterialLibrary* library;
};
