// libFuzzer target: what an FTP server answers the turntable upload's client (replies and listings).
#include "fuzz/VFuzzFtpClient.h"
#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    static int argc = 1;
    static char name[] = "fuzz_ftp_client";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VFuzz::talkToFtpServer(data, size, VFuzz::scratchFolder());
    return 0;
}
