// The operations of the scene tool, run one after another on a scene manager; each prints
// the node tree, the statistics and the undo top text.
#pragma once
#include <QStringList>

#include <cstdio>

class VContext;

class SceneToolScript
{
  public:
    SceneToolScript(VContext* context, std::FILE* out);
    // Runs the words as operations; false (with a message) at the first one it cannot run.
    bool run(const QStringList& words);

    static const char* usage();

  private:
    bool step(const QStringList& words, int& index);
    bool materialStep(const QString& op, const QStringList& words, int& index);
    void report();
    bool cameraStep(const QString& op, const QStringList& words, int& index);
    // The operations of a script file; false when it cannot be read.
    static bool readScript(const QString& path, QStringList& words);

    VContext* context;
    std::FILE* out;
};
