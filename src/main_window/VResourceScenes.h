// The scenes the program ships in its resources and keeps beside itself as files, where the
// engine reads them.
#pragma once
#include <QString>

enum class VResourceSceneCopy {
    // The file beside the program is left as it is once there.
    KeepExisting,
    // The file beside the program always matches the resource: a copy an older program left
    // there is replaced.
    KeepCurrent
};

// Writes the scene `source` (a resource such as ":/res/startup.bip") to `target` as the rule
// says. The copy is committed whole or not at all: a half-written scene would be taken for a
// good one. False when the target is not as the rule wants it.
bool provideResourceScene(const QString& source, const QString& target, VResourceSceneCopy rule);
