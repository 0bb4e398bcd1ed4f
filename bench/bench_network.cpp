// Realtime network rendering: the same frame at a fixed pass count rendered by 1, 2 and 4
// render slaves on the loopback, each slave pinned to cores of its own with taskset and told
// as many with --cores. The master is the session class of the application (RTNetwork) in this
// process; the slaves are the built vistrel-rtslave programs.
//
//   bench_network [--scene FILE] [--size WxH] [--passes K] [--repeat R] [--cores C] [--slaves LIST]
//
// Defaults: the showroom sample, 640 x 480, 64 passes, 3 timed frames per slave count, and two
// series: 4 cores a slave for 1 and 2 slaves, 2 cores a slave for 1, 2 and 4 slaves. --cores and
// --slaves run one series of their own. Each series prints one line per slave count:
//
//   slaves N seconds T speedup S
//
// T is the best of the timed frames: from the new generation the master hands out (the bands
// given again) to the last slave's band of K passes arriving; S is the time of the series'
// first slave count (one slave) over T. The first frame of each slave count (scene setup,
// first passes) is not timed.
#include "FrameBuffer.h"
#include "RTFramePacket.h"
#include "RTHandshake.h"
#include "RTNetwork.h"
#include "RTSlave.h"
#include "RTSlaveManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct Settings {
    QString scene = QStringLiteral(VISTREL_SAMPLES "/showroom.bip");
    int width = 640, height = 480;
    int passes = 64;
    int repeat = 3;
    struct Series {
        int cores;
        QList<int> slaves;
    };
    QList<Series> series = {{4, {1, 2}}, {2, {1, 2, 4}}};
};

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QDeadlineTimer limit(limitMs);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The passes of each slave's last band, and of which generation (the slave's further header
// field at offset 25).
class PassWatch
{
  public:
    explicit PassWatch(RTNetwork& session) : network(session)
    {
        QObject::connect(
            network.slaveManager(), &RTSlaveManager::framePacketAvailable, network.slaveManager(),
            [this](RTSlave* slave, const QByteArray& body) {
                RTFrameHeader header;
                qsizetype offset = 0;
                if (!RTFramePacket::readHeader(body, &header, &offset) || offset < 29)
                    return;
                Band& band = last[slave->id()];
                if (int(header.generation) >= band.generation)
                    band = {int(header.generation), qFromBigEndian<qint32>(body.constData() + 25)};
            });
    }
    // Every slave's last band is of the current generation and holds `passes` passes.
    bool allAt(int passes) const
    {
        for (const RTSlave* slave : network.slaves()) {
            const auto band = last.find(slave->id());
            if (band == last.end() || band->second.generation != network.generation() ||
                band->second.passes != passes)
                return false;
        }
        return !network.slaves().isEmpty();
    }

  private:
    struct Band {
        int generation = -1;
        int passes = 0;
    };
    RTNetwork& network;
    std::map<quint64, Band> last;
};

class Slaves
{
  public:
    Slaves(const RTNetwork& session, const Settings& settings, int count, int cores)
    {
        const int available = QThread::idealThreadCount();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(RTHello::SecretVariable),
                           QString::fromLatin1(session.sessionSecret().toHex()));
        for (int i = 0; i < count; ++i) {
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process->setStandardOutputFile(QProcess::nullDevice());
            const int first = (i * cores) % available, last = first + cores - 1;
            process->start(QStringLiteral("taskset"),
                           {QStringLiteral("-c"), QStringLiteral("%1-%2").arg(first).arg(last),
                            QStringLiteral(RTSLAVE), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                            QStringLiteral("--port"), QString::number(session.serverPort()),
                            QStringLiteral("--id"), QString::number(i + 1), QStringLiteral("--scene-dir"),
                            QFileInfo(settings.scene).absolutePath(), QStringLiteral("--cores"),
                            QString::number(cores), QStringLiteral("--passes"),
                            QString::number(settings.passes)});
            processes.push_back(std::move(process));
        }
    }
    ~Slaves()
    {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

  private:
    std::vector<std::unique_ptr<QProcess>> processes;
};

// The best time of the timed frames with `count` slaves, or a negative value on failure.
double measure(const Settings& settings, int count, int cores)
{
    RTNetwork network;
    if (!network.privateListen(0))
        return -1.0;
    PassWatch watch(network);
    Slaves slaves(network, settings, count, cores);
    if (!waitUntil(
            [&] {
                int ready = 0;
                for (const RTSlave* slave : network.slaves())
                    ready += slave->frameConnection() && slave->cores == cores;
                return ready == count;
            },
            60000)) {
        std::fprintf(stderr, "the slaves did not connect\n");
        return -1.0;
    }
    bool loaded = false;
    QObject::connect(&network, &RTNetwork::slavesInitialized, [&] { loaded = true; });
    network.loadScene(QFileInfo(settings.scene).fileName());
    if (!waitUntil([&] { return loaded; }, 300000)) {
        std::fprintf(stderr, "the slaves did not load %s\n", qPrintable(settings.scene));
        return -1.0;
    }
    network.setResolution(settings.width, settings.height);
    network.startRendering();
    // The first frame sets the scene up on every slave: not timed.
    if (!waitUntil([&] { return watch.allAt(settings.passes); }, 600000)) {
        std::fprintf(stderr, "no first frame of %d passes\n", settings.passes);
        return -1.0;
    }
    double best = -1.0;
    for (int i = 0; i < settings.repeat; ++i) {
        const Clock::time_point start = Clock::now();
        // The same bands again under a new generation: every slave starts its band over.
        network.refresh_loadbalance(false);
        if (!waitUntil([&] { return watch.allAt(settings.passes); }, 600000))
            return -1.0;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = best < 0.0 ? seconds : std::min(best, seconds);
    }
    return best;
}

bool parse(const QStringList& arguments, Settings* settings)
{
    std::optional<int> cores;
    QList<int> counts;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& option = arguments[i];
        const QString& value = arguments[i + 1];
        if (option == QLatin1String("--scene"))
            settings->scene = QFileInfo(value).absoluteFilePath();
        else if (option == QLatin1String("--size")) {
            settings->width = value.section(QLatin1Char('x'), 0, 0).toInt();
            settings->height = value.section(QLatin1Char('x'), 1, 1).toInt();
        } else if (option == QLatin1String("--passes"))
            settings->passes = value.toInt();
        else if (option == QLatin1String("--repeat"))
            settings->repeat = value.toInt();
        else if (option == QLatin1String("--cores"))
            cores = value.toInt();
        else if (option == QLatin1String("--slaves")) {
            for (const QString& part : value.split(QLatin1Char(',')))
                counts << part.toInt();
        } else
            return false;
    }
    if (cores || !counts.isEmpty())
        settings->series = {{cores.value_or(2), counts.isEmpty() ? QList<int>{1, 2, 4} : counts}};
    return arguments.size() % 2 == 1 && settings->width > 0 && settings->height > 0 && settings->passes > 0 &&
           settings->repeat > 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Settings settings;
    if (!parse(application.arguments(), &settings)) {
        std::fprintf(stderr, "usage: bench_network [--scene FILE] [--size WxH] [--passes K] [--repeat R] "
                             "[--cores C] [--slaves LIST]\n");
        return 2;
    }
    // Only the figures: the session's own log lines stay quiet, warnings go to the error channel.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    std::printf("# %s, %d x %d, %d passes, best of %d frames\n",
                qPrintable(QFileInfo(settings.scene).fileName()), settings.width, settings.height,
                settings.passes, settings.repeat);
    for (const Settings::Series& series : settings.series) {
        std::printf("# %d cores a slave\n", series.cores);
        double one = -1.0;
        for (int count : series.slaves) {
            const double seconds = measure(settings, count, series.cores);
            if (seconds < 0.0)
                return 1;
            if (one < 0.0)
                one = seconds;
            std::printf("slaves %d seconds %.3f speedup %.2f\n", count, seconds, one / seconds);
            std::fflush(stdout);
        }
    }
    return 0;
}
