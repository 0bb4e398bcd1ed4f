#include "RTSlaveOptions.h"

#include <QCommandLineParser>
#include <QDir>

#include <limits>

namespace
{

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

QString RTSlaveOptions::usage()
{
    return QStringLiteral(
        "usage: vistrel-rtslave --host H --port P --id N --scene-dir D [--cores C] [--fps F] "
        "[--passes K] [--preview] [--log-messages FILE]\n");
}

std::optional<RTSlaveOptions> RTSlaveOptions::parse(const QStringList& arguments, QString* error)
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
    parser.addOptions({host, port, id, sceneDir, cores, fps, passes, preview, log, failLoad, exitAfter, stale,
                       floatData, badBand});
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    if (!parser.isSet(host) || !parser.isSet(port) || !parser.isSet(id) || !parser.isSet(sceneDir)) {
        *error = QStringLiteral("--host, --port, --id and --scene-dir are needed");
        return std::nullopt;
    }

    RTSlaveOptions options;
    options.host = parser.value(host);
    options.sceneDir = QDir(parser.value(sceneDir)).absolutePath();
    options.preview = parser.isSet(preview);
    options.logFile = parser.value(log);
    options.failLoad = parser.isSet(failLoad);
    options.staleGeneration = parser.isSet(stale);
    options.floatData = parser.isSet(floatData);
    options.badBand = parser.isSet(badBand);
    bool idOk = false;
    options.id = parser.value(id).toULongLong(&idOk);
    bool fpsOk = true;
    if (parser.isSet(fps))
        options.fps = parser.value(fps).toDouble(&fpsOk);
    const bool numbersOk =
        idOk && fpsOk && options.fps >= 0.0 &&
        readNumber<quint16>(parser.value(port), 1, 65535, &options.port) &&
        (!parser.isSet(cores) || readNumber(parser.value(cores), 1, 1024, &options.cores)) &&
        (!parser.isSet(passes) ||
         readNumber(parser.value(passes), 0, std::numeric_limits<int>::max(), &options.passes)) &&
        (!parser.isSet(exitAfter) ||
         readNumber(parser.value(exitAfter), 1, std::numeric_limits<int>::max(), &options.exitAfterFrames));
    if (!numbersOk) {
        *error = QStringLiteral("a number is out of range");
        return std::nullopt;
    }
    return options;
}
