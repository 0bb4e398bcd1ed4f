// vistrel-rtslave: a render slave of a realtime network session. Connects to the session
// master, renders the scene the master names with the render API in this process and sends
// the rows of its band of every new frame.
#include "RTHandshake.h"
#include "RTSlaveOptions.h"
#include "RTSlaveSession.h"

#include <QCoreApplication>

#include <cstdio>

namespace
{

// The test build (vistrel-rtslave-faults) takes the fault options the master's tests ask for.
#ifdef VISTREL_RTSLAVE_FAULTS
constexpr RTSlaveOptions::Faults kFaults = RTSlaveOptions::Faults::Offered;
#else
constexpr RTSlaveOptions::Faults kFaults = RTSlaveOptions::Faults::Refused;
#endif

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QString error;
    const auto options = RTSlaveOptions::parse(
        application.arguments(), qEnvironmentVariable(RTHello::SecretVariable), &error, kFaults);
    // Nothing this program starts needs the secret.
    qunsetenv(RTHello::SecretVariable);
    if (!options) {
        std::fprintf(stderr, "%s\n%s", qPrintable(error), qPrintable(RTSlaveOptions::usage()));
        return 2;
    }
    if (options->help) {
        std::fputs(qPrintable(RTSlaveOptions::usage()), stdout);
        return 0;
    }
    int exitCode = 0;
    QString failure;
    {
        RTSlaveSession session(*options);
        QObject::connect(&session, &RTSlaveSession::finished, &application, [&](int code) {
            exitCode = code;
            application.quit();
        });
        if (session.start())
            application.exec();
        else
            exitCode = 1;
        failure = session.failureReason();
    }
    // The reason goes last, after whatever the render API wrote while it ended.
    std::fflush(stdout);
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    return exitCode;
}
