// What the material editors ask of the engine about image files: where the engine's search
// path finds a file, and whether the engine reads it.
#pragma once
#include <QString>

class VEngineImages
{
  public:
    // The file as the engine's search path finds it; the path itself when not found there.
    static QString resolve(const QString& path);
    // The engine reads the file as an image of at least one pixel.
    static bool loads(const QString& path);
};
