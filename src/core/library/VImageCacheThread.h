// Reads an image library's cache file in the background while the program starts.
#pragma once
#include <QThread>

class VImageLibrary;

class VImageCacheThread : public QThread
{
    Q_OBJECT

  public:
    explicit VImageCacheThread(VImageLibrary* library) : library(library) {}

  protected:
    void run() override;

  private:
    VImageLibrary* library;
};
