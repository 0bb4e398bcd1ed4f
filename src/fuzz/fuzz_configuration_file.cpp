// libFuzzer target: the configuration file. Its resources, the system settings and the
// keyring are the process's own; nothing of the user's is read or written.
#include "fuzz/VFuzzConfigurationFile.h"
#include "fuzz/VFuzzPrompts.h"

#include <QSettings>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static VFuzz::SilentPrompts prompts;
    static VFuzz::NoKeyring keyring;
    VFuzz::silenceQtMessages();
    VPromptService::install(&prompts);
    VPasswordStore::install(&keyring);
    const QString root = VFuzz::scratchFolder();
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::SystemScope, root + QStringLiteral("/settings"));
    qputenv("VISTREL5", (root + QStringLiteral("/env")).toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::loadConfigurationFile(data, size);
    return 0;
}
