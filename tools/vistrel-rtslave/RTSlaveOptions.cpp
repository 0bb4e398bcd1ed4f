/*
 * Turns the command line and the text of the secret into one checked set of options, or into an
 * error text. Parsing goes from the general to the particular: unknown options first, then the
 * request for help, the options that must be there, the numbers and last the secret. The first
 * check that fails ends it, so the caller gets one error at a time. The fault options are added to
 * the parser and read from it under the same condition, and the two places must stay in step.
 */
#include "RTSlaveOptions.h"

#include "RTHandshake.h"

#include <QCommandLineParser>
#include <QDir>

#include <limits>

namespace
{

// Reads in 64 bits and compares before narrowing, so a port of 70000 is refused instead of
// wrapping to 4464. On failure the value keeps what it held, which for the callers below is the
// default. Both limits are inclusive.
template <typename T> bool readNumber(const QString& text, T minimum, T maximum, T* value)
{
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (!ok || number < qlonglong(minimum) || number > qlonglong(maximum))
        return false;
    *value = T(number);
    return true;
}

} // namespace

// The fault options are left out of this text, even though parse takes them when they are offered.
QString RTSlaveOptions::usage()
{
    return QStringLiteral(
        "usage: vistrel-rtslave --host H --port P --id N --scene-dir D [--cores C] [--fps F] "
        "[--passes K] [--preview] [--log-messages FILE]\n"
        "\n"
        "A render slave of a realtime network session: connects to the session master at H:P,\n"
        "loads the scene the master names from folder D and renders the rows the master gives it.\n"
        "\n"
        "  --host H              the session master's address\n"
        "  --port P              the session master's port\n"
        "  --id N                this slave's id in the session (unique among its slaves)\n"
        "  --scene-dir D         the folder the session scene and its images are taken from\n"
        "  --cores C             render threads, and the count reported to the master\n"
        "                        (default: one per processor)\n"
        "  --fps F               the frame rate reported to the master (default: the measured one)\n"
        "  --passes K            passes after a change before refining stops (default: never)\n"
        "  --preview             the first band after a change goes at a quarter of the resolution\n"
        "  --log-messages FILE   append every message from the master to FILE, one line each\n"
        "  -h, --help            show this text and end\n"
        "\n"
        "The session secret the master asks for comes in the variable VISTREL_RT_SECRET (64\n"
        "hexadecimal digits); the network queue program sets it for the slaves it starts.\n");
}

std::optional<RTSlaveOptions> RTSlaveOptions::parse(const QStringList& arguments, const QString& secretText,
                                                    QString* error, Faults faults)
{
    QCommandLineParser parser;
    const QCommandLineOption host(QStringLiteral("host"), QString(), QStringLiteral("H"));
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("P"));
    const QCommandLineOption id(QStringLiteral("id"), QString(), QStringLiteral("N"));
    const QCommandLineOption sceneDir(QStringLiteral("scene-dir"), QString(), QStringLiteral("D"));
    const QCommandLineOption cores(QStringLiteral("cores"), QString(), QStringLiteral("C"));
    const QCommandLineOption fps(QStringLiteral("fps"), QString(), QStringLiteral("F"));
    const QCommandLineOption passes(QStringLiteral("passes"), QString(), QStringLiteral("K"));
    const QCommandLineOption preview(QStringLiteral("preview"));
    const QCommandLineOption log(QStringLiteral("log-messages"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption failLoad(QStringLiteral("fail-load"));
    const QCommandLineOption exitAfter(QStringLiteral("exit-after-frames"), QString(), QStringLiteral("K"));
    const QCommandLineOption stale(QStringLiteral("stale-generation"));
    const QCommandLineOption floatData(QStringLiteral("float"));
    const QCommandLineOption badBand(QStringLiteral("bad-band"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({host, port, id, sceneDir, cores, fps, passes, preview, log, help});
    // Only the test build of the program takes the faults; to the shipped one they are unknown.
    if (faults == Faults::Offered)
        parser.addOptions({failLoad, exitAfter, stale, floatData, badBand});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // Help is answered before the needed options and the secret are checked, so --help works
    // alone. An unknown option beside it still ends in the parser's error above.
    if (parser.isSet(help)) {
        RTSlaveOptions asked;
        asked.help = true;
        return asked;
    }
    if (!parser.isSet(host) || !parser.isSet(port) || !parser.isSet(id) || !parser.isSet(sceneDir)) {
        *error = QStringLiteral("--host, --port, --id and --scene-dir are needed");
        return std::nullopt;
    }

    RTSlaveOptions options;
    options.host = parser.value(host);
    // Made absolute against the current folder now, so a later change of that folder does not move
    // it.
    options.sceneDir = QDir(parser.value(sceneDir)).absolutePath();
    options.preview = parser.isSet(preview);
    options.logFile = parser.value(log);
    // The parser warns about every option asked for that it was not given: the faults are read
    // only where they were added.
    const bool faultsOffered = faults == Faults::Offered;
    if (faultsOffered) {
        options.failLoad = parser.isSet(failLoad);
        options.staleGeneration = parser.isSet(stale);
        options.floatData = parser.isSet(floatData);
        options.badBand = parser.isSet(badBand);
    }
    bool idOk = false;
    // The id may use all 64 unsigned bits, which readNumber could not hold in its signed number,
    // so it is converted directly.
    options.id = parser.value(id).toULongLong(&idOk);
    bool fpsOk = true;
    if (parser.isSet(fps))
        options.fps = parser.value(fps).toDouble(&fpsOk);
    // An option that was not given skips its check and keeps its default. The limits differ from
    // the defaults on purpose of meaning: --cores 0 is refused although 0 stands for the machine's
    // count when the option is absent, while --passes 0 is accepted and means the same as leaving
    // it out. A frame rate of nan fails the comparison with 0.0 and is refused too.
    const bool numbersOk =
        idOk && fpsOk && options.fps >= 0.0 &&
        readNumber<quint16>(parser.value(port), 1, 65535, &options.port) &&
        (!parser.isSet(cores) || readNumber(parser.value(cores), 1, 1024, &options.cores)) &&
        (!parser.isSet(passes) ||
         readNumber(parser.value(passes), 0, std::numeric_limits<int>::max(), &options.passes)) &&
        (!faultsOffered || !parser.isSet(exitAfter) ||
         readNumber(parser.value(exitAfter), 1, std::numeric_limits<int>::max(), &options.exitAfterFrames));
    if (!numbersOk) {
        *error = QStringLiteral("a number is out of range");
        return std::nullopt;
    }
    // An empty result stands for text that is no usable secret. It is checked last, so mistakes on
    // the command line are reported before a bad variable.
    options.secret = RTHello::secretFromText(secretText);
    if (options.secret.isEmpty()) {
        *error = QStringLiteral("%1 must hold the session secret (64 hexadecimal digits) the queue gives")
                     .arg(QLatin1String(RTHello::SecretVariable));
        return std::nullopt;
    }
    return options;
}
