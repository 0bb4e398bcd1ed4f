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
//
// The session balances by cores: equal slaves get bands of equal rows, whatever the rows
// cost. For more than one slave, comment lines follow with each slave's rows and when its
// band was complete and the processor time its slave spent, and the same frame with bands
// sized by measured work: the rows split so that each band's cost, estimated from the
// processor times of the frame before, is the same (three frames to settle, then the best of
// R). The gap between that and the session's figure is what unequal rows cost; the gap
// between it and N is what the session's fixed costs (messages, restarts, assembly) cost.
#include "FrameBuffer.h"
#include "RTFramePacket.h"
#include "RTHandshake.h"
#include "RTNetwork.h"
#include "RTSlave.h"
#include "RTSlaveManager.h"
#include "RTStatePacket.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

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

struct BandTime {
    quint64 slave = 0;
    int first = 0, end = 0;
    double seconds = 0.0; // from the frame's start to the band of all passes
    double cpu = 0.0;     // processor seconds the slave spent meanwhile
};

struct Frame {
    double seconds = -1.0;
    std::vector<BandTime> bands;
};

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QDeadlineTimer limit(limitMs);
    // The tick wakes the loop when nothing else comes. (processEvents with a time limit does
    // not sleep: it would keep a core busy that the slaves render on.)
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The passes of each slave's last band, and of which generation (the slave's further header
// field at offset 25), and when each slave's band of all passes of the current generation came.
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
                if (int(header.generation) < band.generation)
                    return;
                const int passes = qFromBigEndian<qint32>(body.constData() + 25);
                const bool complete = passes == wanted && int(header.generation) == network.generation();
                if (complete && (band.generation != int(header.generation) || band.passes != passes))
                    band.completedAt = Clock::now();
                band.generation = int(header.generation);
                band.passes = passes;
            });
    }
    void setWanted(int passes) { wanted = passes; }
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
    // Each slave's rows and the seconds from `start` to its band of all passes, top band first.
    std::vector<BandTime> bandTimes(Clock::time_point start) const
    {
        std::vector<BandTime> times;
        for (const RTSlave* slave : network.slaves()) {
            const auto band = last.find(slave->id());
            if (band != last.end())
                times.push_back({slave->id(), slave->band().yMin, slave->band().yMax,
                                 std::chrono::duration<double>(band->second.completedAt - start).count()});
        }
        std::sort(times.begin(), times.end(),
                  [](const BandTime& a, const BandTime& b) { return a.first < b.first; });
        return times;
    }

  private:
    struct Band {
        int generation = -1;
        int passes = 0;
        Clock::time_point completedAt;
    };
    RTNetwork& network;
    std::map<quint64, Band> last;
    int wanted = 0;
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
    // The processor seconds (user and system) the slave of `id` has spent so far, 0 when unknown.
    double cpuSeconds(quint64 id) const
    {
        if (id < 1 || id > processes.size())
            return 0.0;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(processes[id - 1]->processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0.0;
        // The fields after the command's closing parenthesis: state is the 3rd field, utime the
        // 14th and stime the 15th.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return 0.0;
        return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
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

// Rows split so that each of the bands costs the same, with the cost of a row taken as constant
// within each band of the last frame (the processor time its slave spent over its rows: on a
// shared machine that follows the work better than the band's time); bands of whole 4-row
// cells, at least one cell each.
std::vector<std::pair<int, int>> workBands(const std::vector<BandTime>& last, int height)
{
    const int count = int(last.size());
    double total = 0.0;
    for (const BandTime& band : last)
        total += band.cpu;
    std::vector<std::pair<int, int>> bands;
    int first = 0;
    std::size_t source = 0;
    double before = 0.0; // the cost of the bands of `last` above `source`
    for (int k = 1; k < count; ++k) {
        const double target = total * k / count;
        while (source + 1 < last.size() && before + last[source].cpu < target)
            before += last[source++].cpu;
        const BandTime& band = last[source];
        const double perRow = band.cpu / std::max(1, band.end - band.first);
        const double row = band.first + (target - before) / std::max(perRow, 1e-9);
        int end = int(std::lround(row / 4.0)) * 4;
        end = std::clamp(end, first + 4, height - 4 * (count - k));
        bands.push_back({first, end});
        first = end;
    }
    bands.push_back({first, height});
    return bands;
}

class Bench
{
  public:
    Bench(const Settings& settings, int count, int cores) : settings(settings), count(count), cores(cores)
    {
        watch.setWanted(settings.passes);
    }

    // Connects the slaves, loads the scene and renders the first frame; false on failure.
    bool start()
    {
        if (!network.privateListen(0))
            return false;
        slaves = std::make_unique<Slaves>(network, settings, count, cores);
        if (!waitUntil(
                [&] {
                    int ready = 0;
                    for (const RTSlave* slave : network.slaves())
                        ready += slave->frameConnection() && slave->cores == cores;
                    return ready == count;
                },
                60000)) {
            std::fprintf(stderr, "the slaves did not connect\n");
            return false;
        }
        bool loaded = false;
        QObject::connect(&network, &RTNetwork::slavesInitialized, [&] { loaded = true; });
        network.loadScene(QFileInfo(settings.scene).fileName());
        if (!waitUntil([&] { return loaded; }, 300000)) {
            std::fprintf(stderr, "the slaves did not load %s\n", qPrintable(settings.scene));
            return false;
        }
        network.setResolution(settings.width, settings.height);
        network.startRendering();
        // The first frame sets the scene up on every slave: not timed.
        if (!waitUntil([&] { return watch.allAt(settings.passes); }, 600000)) {
            std::fprintf(stderr, "no first frame of %d passes\n", settings.passes);
            return false;
        }
        return true;
    }

    // The frame again with the session's balance by cores.
    Frame byCores()
    {
        // The same bands again under a new generation: every slave starts its band over.
        return timed([&] { network.refresh_loadbalance(false); });
    }

    // The frame again with the given bands (top band first), given to the slaves in the order
    // of their present bands.
    Frame withBands(const std::vector<std::pair<int, int>>& bands, const std::vector<BandTime>& order)
    {
        return timed([&] {
            // A new generation without a change of the scene: the bands below carry it.
            network.sendWithFrameId(new RTStatePacket(RTStatePacket::SyncFrame));
            for (std::size_t j = 0; j < bands.size(); ++j)
                for (RTSlave* slave : network.slaves())
                    if (slave->id() == order[j].slave)
                        slave->setRegion(0, bands[j].first, settings.width, bands[j].second,
                                         uint(settings.width), uint(settings.height), network.generation(),
                                         true);
        });
    }

  private:
    Frame timed(const std::function<void()>& restart)
    {
        std::map<quint64, double> cpuBefore;
        for (const RTSlave* slave : network.slaves())
            cpuBefore[slave->id()] = slaves->cpuSeconds(slave->id());
        const Clock::time_point start = Clock::now();
        restart();
        if (!waitUntil([&] { return watch.allAt(settings.passes); }, 600000))
            return {};
        Frame frame{std::chrono::duration<double>(Clock::now() - start).count(), watch.bandTimes(start)};
        for (BandTime& band : frame.bands)
            band.cpu = slaves->cpuSeconds(band.slave) - cpuBefore[band.slave];
        return frame;
    }

    const Settings& settings;
    const int count, cores;
    RTNetwork network;
    PassWatch watch{network};
    std::unique_ptr<Slaves> slaves;
};

// The best of `repeat` frames; a negative time on failure.
Frame best(int repeat, const std::function<Frame()>& frame)
{
    Frame fastest;
    for (int i = 0; i < repeat; ++i) {
        const Frame next = frame();
        if (next.seconds < 0.0)
            return {};
        if (fastest.seconds < 0.0 || next.seconds < fastest.seconds)
            fastest = next;
    }
    return fastest;
}

void printBands(const std::vector<BandTime>& bands)
{
    for (const BandTime& band : bands)
        std::printf("#   slave %llu rows %d-%d done %.3f s, processor %.2f s\n",
                    static_cast<unsigned long long>(band.slave), band.first, band.end, band.seconds,
                    band.cpu);
}

// One slave count of a series: the session's figure, and with more than one slave the bands
// and the figure with bands sized by work. False on failure.
bool measure(const Settings& settings, int count, int cores, double* one)
{
    Bench bench(settings, count, cores);
    if (!bench.start())
        return false;
    const Frame session = best(settings.repeat, [&] { return bench.byCores(); });
    if (session.seconds < 0.0)
        return false;
    if (*one < 0.0)
        *one = session.seconds;
    std::printf("slaves %d seconds %.3f speedup %.2f\n", count, session.seconds, *one / session.seconds);
    if (count == 1) {
        std::fflush(stdout);
        return true;
    }
    printBands(session.bands);
    // Three frames to settle the split, each from the band times of the one before.
    std::vector<BandTime> last = session.bands;
    for (int i = 0; i < 3; ++i) {
        const Frame settling = bench.withBands(workBands(last, settings.height), last);
        if (settling.seconds < 0.0)
            return false;
        last = settling.bands;
    }
    const std::vector<std::pair<int, int>> bands = workBands(last, settings.height);
    const Frame balanced = best(settings.repeat, [&] { return bench.withBands(bands, last); });
    if (balanced.seconds < 0.0)
        return false;
    std::printf("#   bands sized by work: seconds %.3f speedup %.2f\n", balanced.seconds,
                *one / balanced.seconds);
    printBands(balanced.bands);
    std::fflush(stdout);
    return true;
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
        for (int count : series.slaves)
            if (!measure(settings, count, series.cores, &one))
                return 1;
    }
    return 0;
}
