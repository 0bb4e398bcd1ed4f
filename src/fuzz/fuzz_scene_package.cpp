// libFuzzer target: scene packages ".vsp" from outside, read and unpacked.
#include "fuzz/VFuzzPrompts.h"
#include "fuzz/VFuzzScenePackage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static VFuzz::SilentPrompts prompts;
    VFuzz::silenceQtMessages();
    VPromptService::install(&prompts);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::openScenePackage(data, size, VFuzz::scratchFolder() + QStringLiteral("/package"));
    return 0;
}
