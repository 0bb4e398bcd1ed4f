/*
 * Runs the controlling side of a render shared among slaves: it sends them scene, settings, camera
 * and row bands, and passes the pixels they return to the frame buffer. A change to the picture
 * raises frameId and clears the arrived rows, so frames rendered for an earlier state are
 * recognised and dropped. Camera changes are throttled: while a frame is awaited, only the latest
 * is kept, and it goes out from the refresh timer or on the next complete frame. Rows are divided
 * by core count or by measured frame rate, and divided again when slaves leave, fall silent,
 * answer again or catch up after joining late. Timers, slave packets and buffer signals all drive
 * the same flags, so the order of assignments around sends and emits matters.
 */
#include "RTNetwork.h"

#include "FrameBuffer.h"
#include "RTFramePacket.h"
#include "RTRecordImages.h"
#include "RTSlave.h"
#include "RTSlaveManager.h"
#include "RTStatePacket.h"

#include <QtDebug>

#include <chrono>
#include <limits>

namespace
{

// The shorter period runs from a camera change until its first complete frame; newCompleteFrame()
// then goes over to FrameRefreshMs.
constexpr int CameraRefreshMs = 100;
constexpr int FrameRefreshMs = 500;
constexpr int BalanceDelayMs = 100;
// A camera change schedules a new balance only if the last one is older than this.
constexpr qint64 BalanceIntervalMs = 2000;
// Computed band ends are rounded up to a multiple of this, and balancing by frame rate keeps this
// many rows free for each slave still to come.
constexpr int BandRows = 4;

// A steady clock does not jump when the system time is set, so differences between two readings
// stay valid.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Rows 5 to 8 all give 8, and 0 stays 0.
qint64 roundUpToBand(qint64 row)
{
    return (row + BandRows - 1) / BandRows * BandRows;
}

// A half-open range: end is the first row after the band.
struct Rows {
    qint64 first = 0, end = 0;
};

// Bands that cover the image from row 0 to its height, each at least one row.
bool coversImage(const QList<Rows>& bands, int height)
{
    // Each band must begin where the previous one ended, which rules out gaps and overlaps alike.
    // For a height of 100, 0-64 and 64-100 pass, while 0-64 and 68-100 fail.
    qint64 next = 0;
    for (const Rows& band : bands) {
        if (band.first != next || band.end <= band.first || band.end > height)
            return false;
        next = band.end;
    }
    return next == height;
}

} // namespace

RTNetwork::RTNetwork(QObject* parent)
    : QObject(parent), manager(new RTSlaveManager(this)), loadBalanceTimer(new QTimer(this)),
      buffer(new FrameBuffer(manager)), now(&steadyMs)
{
    // The overload without arguments is chosen, so a timed balance goes by frame rate.
    connect(loadBalanceTimer, &QTimer::timeout, this, qOverload<>(&RTNetwork::refresh_loadbalance));
    connect(&refresher, &QTimer::timeout, this, &RTNetwork::refreshTimer);
    silenceWatch.setInterval(SilenceCheckMs);
    connect(&silenceWatch, &QTimer::timeout, this, &RTNetwork::checkSilentSlaves);
    connect(manager, &RTSlaveManager::statePacketAvailable, this, &RTNetwork::onSlaveStatePacket);
    connect(manager, &RTSlaveManager::framePacketAvailable, this, &RTNetwork::onSlaveFramePacket);
    connect(manager, &RTSlaveManager::slaveDisconnected, this, &RTNetwork::onSlaveDisconnected);
    connect(manager, &RTSlaveManager::slaveConnected, this, &RTNetwork::onSlaveConnected);
    connect(manager, &RTSlaveManager::slaveRefused, this, &RTNetwork::slaveRefused);
    connect(buffer, &FrameBuffer::newCompleteFrame, this, &RTNetwork::newCompleteFrame);
}

// The timers stop first, so none fires into a half-destroyed object. The buffer was created
// without a parent and has to be deleted here.
RTNetwork::~RTNetwork()
{
    refresher.stop();
    silenceWatch.stop();
    loadBalanceTimer->stop();
    delete manager;
    delete buffer;
}

// The silence check and the balance interval subtract stored readings of this clock, so replacing
// it during a session would mix times from two sources.
void RTNetwork::setClock(Clock clock)
{
    now = std::move(clock);
}

quint16 RTNetwork::serverPort() const
{
    return manager->serverPort();
}

const QByteArray& RTNetwork::sessionSecret() const
{
    return manager->secret();
}

QList<RTSlave*> RTNetwork::slaves() const
{
    return manager->slaves();
}

bool RTNetwork::privateListen(int port)
{
    if (!manager->listen(port)) {
        qCritical() << "Unable to listen to port";
        return false;
    }
    // Single shot: one start of the timer leads to one balance.
    loadBalanceTimer->setSingleShot(true);
    active = true;
    return true;
}

// Call this before writing frameId into a packet. Frames carrying a lower number are then ignored,
// and nothing is published until the required rows have arrived anew.
void RTNetwork::nextGeneration()
{
    ++frameId;
    buffer->clearRows();
}

void RTNetwork::sendToAll(RTStatePacket* packet)
{
    manager->sendStatePacket(packet);
}

// With synchronised frames the timer fires once, and newCompleteFrame() triggers the next step;
// otherwise it repeats. Starting it again restarts the wait.
void RTNetwork::startRefresh(int ms)
{
    refresher.setSingleShot(syncFrames);
    refresher.start(ms);
}

// ---------------------------------------------------------------- facade operations

void RTNetwork::loadScene(const QString& fileName)
{
    // While this is set, slaves that connect are loaded together with the others, and
    // checkSlavesLoaded() waits for them.
    loading = true;
    sceneName = fileName;
    auto* packet = new RTStatePacket(RTStatePacket::LoadScene);
    (*packet)[QStringLiteral("filename")] = fileName;
    sendToAll(packet);
}

// The generation is raised first so the packet carries the new number. The packet is also recorded
// in told, from which bringUpToDate() replays to a slave that joined late.
void RTNetwork::sendWithFrameId(RTStatePacket* packet)
{
    nextGeneration();
    (*packet)[QStringLiteral("rt_frame_id")] = uint(frameId);
    told.sent(*packet);
    sendToAll(packet);
}

// Does not raise the generation itself, so frames already on their way are still accepted. Null
// settings send nothing.
void RTNetwork::sendSettings(const tvkRT_settings* settings, int mask, int selector)
{
    if (!settings)
        return;
    auto* packet = new RTStatePacket(RTStatePacket::SetSettings);
    (*packet)[QStringLiteral("settings")] = RTRecordImages::settings(*settings, selector);
    (*packet)[QStringLiteral("flags")] = RTRecordImages::int32(mask);
    (*packet)[QStringLiteral("flags2")] = RTRecordImages::int32(selector);
    told.sent(*packet);
    sendToAll(packet);
}

void RTNetwork::setPaused(bool pause)
{
    auto* packet = new RTStatePacket(RTStatePacket::SetPaused);
    (*packet)[QStringLiteral("pause")] = pause;
    sendToAll(packet);
    // Remembered so that a slave joining later can be paused too.
    paused = pause;
}

void RTNetwork::stopRendering()
{
    // From here on, newly connected slaves get no scene and late joiners are not brought up to
    // date, until startRendering() clears the flag.
    stopped = true;
    sendToAll(new RTStatePacket(RTStatePacket::StopRendering));
}

int RTNetwork::startRendering()
{
    // Slaves that did not load cannot render their band: they leave before the bands are set.
    // One that joined late and still loads is started once it has loaded.
    const QList<RTSlave*> listed = manager->slaves();
    // Works on a list taken beforehand, because dropSlave() removes slaves from the manager. It
    // returns false when none is left, and then nothing is started.
    for (RTSlave* slave : listed)
        if (slave->state != RTSlave::Loaded && slave->state != RTSlave::Rendering && !slave->joining &&
            !dropSlave(slave))
            return 1;
    rendering = true;
    stopped = false;
    nextGeneration();
    RTStatePacket packet(RTStatePacket::StartRendering);
    packet[QStringLiteral("rt_frame_id")] = uint(frameId);
    const qint64 started = now();
    for (RTSlave* slave : manager->slaves()) {
        // Joining slaves are started by bringUpToDate(), which sees that rendering is set.
        if (slave->joining)
            continue;
        slave->state = RTSlave::Rendering;
        // Silence is counted from the start, not from the last packet received during loading, and
        // the setup limit applies until the first frame.
        slave->heardAt = started;
        slave->framed = false;
        slave->sendStatePacket(new RTStatePacket(packet));
    }
    silenceWatch.start();
    return 1;
}

// Null resends the camera already stored. While a frame is awaited the call only marks the camera
// as pending and returns false, so several quick moves collapse into the last one.
bool RTNetwork::setCamera(const VCameraRecord* record)
{
    if (record) {
        camera = *record;
        cameraGiven = true;
        // The record now replaces the named camera, also for slaves that join later.
        usedCamera.clear();
    }
    if (frameAwaited) {
        pendingCamera = true;
        return false;
    }
    sendLastCamera();
    return true;
}

void RTNetwork::useCamera(const QString& name)
{
    nextGeneration();
    // A queued camera record is discarded; otherwise the next refresh would send it and override
    // the named camera.
    pendingCamera = false;
    frameAwaited = true;
    usedCamera = name;
    auto* packet = new RTStatePacket(RTStatePacket::UseCamera);
    (*packet)[QStringLiteral("cam_name")] = name;
    (*packet)[QStringLiteral("rt_frame_id")] = uint(frameId);
    sendToAll(packet);
}

// The new size must be stored and the buffer resized before balancing, because the bands are
// computed from imageHeight and the frames they bring are checked against the buffer. Frame rates
// measured at the old size are not used: this balance goes by cores.
void RTNetwork::setResolution(int width, int height)
{
    nextGeneration();
    imageWidth = qMax(width, 0);
    imageHeight = qMax(height, 0);
    manager->setFrameSize(imageWidth, imageHeight);
    buffer->clearRows();
    buffer->resize(imageWidth, imageHeight);
    refresh_loadbalance(false);
    startRefresh(FrameRefreshMs);
}

// Slaves that are still joining are left out, so they do not pull the average down: 10 and 20 give
// 15 even with a third one loading.
float RTNetwork::averageFps() const
{
    const QList<RTSlave*> counted = countedSlaves();
    if (counted.isEmpty())
        return 0.0f;
    float sum = 0.0f;
    for (const RTSlave* slave : counted)
        sum += slave->fps;
    return sum / float(counted.size());
}

QList<RTSlave*> RTNetwork::countedSlaves() const
{
    QList<RTSlave*> counted;
    for (RTSlave* slave : manager->slaves())
        if (!slave->joining)
            counted.append(slave);
    return counted;
}

const unsigned char* RTNetwork::frame() const
{
    return buffer->frontBuffer();
}

void RTNetwork::setSyncFrames(bool on)
{
    syncFrames = on;
    // Restarted because the single-shot mode is set only in startRefresh().
    startRefresh(FrameRefreshMs);
}

void RTNetwork::setShowRegions(bool on)
{
    buffer->showRegions = on;
}

// ---------------------------------------------------------------- camera and refresh

void RTNetwork::sendLastCamera()
{
    // Raised before the packet is filled, so the slaves answer with the number that
    // onSlaveFramePacket() expects.
    nextGeneration();
    auto* packet = new RTStatePacket(RTStatePacket::SetCamera);
    (*packet)[QStringLiteral("rt_cam")] = RTRecordImages::camera(camera);
    (*packet)[QStringLiteral("rt_frame_id")] = uint(frameId);
    sendToAll(packet);
    pendingCamera = false;
    frameAwaited = true;
    wantFirstFrame = true;
    // Refreshes quickly until the first complete frame. If the last balance is over two seconds
    // old, another is scheduled 100 ms ahead; a further camera change restarts that delay, so rows
    // are not redistributed in the middle of a quick movement.
    startRefresh(CameraRefreshMs);
    // Before the first balance there are no bands to improve on.
    if (autoLoadBalance && balancedAt >= 0 && now() - balancedAt > BalanceIntervalMs)
        loadBalanceTimer->start(BalanceDelayMs);
}

void RTNetwork::refreshTimer()
{
    // A waiting camera goes out in place of the sync packet, since it makes the frame counts of
    // the old view irrelevant.
    if (pendingCamera) {
        sendLastCamera();
        return;
    }
    uint syncFrame = 0;
    const QList<RTSlave*> counted = countedSlaves();
    if (syncFrames && !counted.isEmpty()) {
        // The slave with the fewest frames sets the pace. The target is its count plus five times
        // its rate: 40 frames at 2 fps give 40 + 10 = 50. Without synchronisation the value sent
        // is 0.
        uint fewest = std::numeric_limits<uint>::max();
        float rate = 1.0f;
        for (const RTSlave* slave : counted)
            if (uint(slave->frames) < fewest) {
                fewest = uint(slave->frames);
                rate = slave->fps;
            }
        syncFrame = uint(rate * 500.0f * 0.01f + float(fewest));
    }
    for (RTSlave* slave : manager->slaves()) {
        auto* packet = new RTStatePacket(RTStatePacket::SyncFrame);
        (*packet)[QStringLiteral("sync_frame")] = syncFrame;
        slave->sendStatePacket(packet);
    }
}

// Runs for each picture the buffer publishes, which can be several times per change.
void RTNetwork::newCompleteFrame()
{
    // Only the first complete picture after a camera change slows the refresh and is announced to
    // the slaves.
    if (wantFirstFrame) {
        startRefresh(FrameRefreshMs);
        wantFirstFrame = false;
        for (RTSlave* slave : manager->slaves())
            slave->sendStatePacket(new RTStatePacket(RTStatePacket::FirstFrameArrived));
    }
    if (syncFrames)
        refreshTimer();
    else if (pendingCamera)
        sendLastCamera();
}

// ---------------------------------------------------------------- what the slaves send

void RTNetwork::onSlaveFramePacket(RTSlave* slave, const QByteArray& body)
{
    // Any packet counts as a sign of life, even a malformed one. If the slave had been silent,
    // this call can rebalance and raise frameId, and the frame in hand is then dropped below as
    // outdated.
    heard(slave);
    RTFrameHeader header;
    qsizetype pixelOffset = 0;
    if (!RTFramePacket::readHeader(body, &header, &pixelOffset)) {
        qWarning() << "Malformed frame packet from slave" << slave->id();
        return;
    }
    // With frameId at 8, a frame of generation 7 is ignored because it shows an earlier view or
    // band layout.
    if (quint32(header.generation) < quint32(frameId))
        return;
    // A frame of the current generation: the slave has set up its band.
    slave->framed = true;
    if (header.dataType == RTFrameHeader::Float) {
        qCritical() << "Float data received";
        return;
    }
    if (header.dataType != RTFrameHeader::Rgb8) {
        qCritical() << "Unknown Data type received";
        return;
    }
    // Everything after the header is taken as pixels.
    const qint64 size = body.size() - pixelOffset;
    // Pixels that do not fit the frame exactly change nothing, not even the awaited frame.
    if (!buffer->accepts(size, header.width, header.firstRow, header.endRow)) {
        qWarning() << "Band of slave" << slave->id() << "does not fit the frame:" << header.width
                   << "wide, rows" << header.firstRow << "to" << header.endRow << "," << size << "bytes";
        return;
    }
    // Cleared before setRows(), which may publish and so send a pending camera at once. That send
    // sets the flag again, and clearing it afterwards would lose this.
    frameAwaited = false;
    qDebug().nospace() << "Slave: " << slave->id() << ", frames: " << header.frames
                       << ". fps: " << slave->fps;
    // Stored before setRows() too, because publishing can run refreshTimer(), which compares these
    // counts.
    slave->frames = header.frames;
    buffer->setRows(body.constData() + pixelOffset, size, header.frames, header.width, header.firstRow,
                    header.endRow);
}

void RTNetwork::onSlaveStatePacket(RTSlave* slave, const RTStatePacket* packet)
{
    heard(slave);
    const QMap<QString, QVariant> values = packet->values();
    switch (packet->type()) {
    case RTStatePacket::FrameRate:
        // A packet without the value gives 0, which silenceLimit() and the balancing treat as no
        // rate known.
        slave->fps = values.value(QStringLiteral("fps")).toFloat();
        return;
    case RTStatePacket::Cores:
        slave->cores = values.value(QStringLiteral("cores")).toInt();
        // The core count must be stored first, as this balance divides the rows by it.
        if (values.value(QStringLiteral("refresh_balance")).toBool())
            refresh_loadbalance(false);
        return;
    case RTStatePacket::Loading:
        qDebug() << "Slave still loading : " << slave->id() << slave->peerAddress();
        return;
    case RTStatePacket::Loaded:
        // For a late joiner this state is brief: while rendering is under way, bringUpToDate()
        // moves it on to Rendering.
        slave->state = RTSlave::Loaded;
        if (slave->joining)
            bringUpToDate(slave);
        checkSlavesLoaded();
        return;
    case RTStatePacket::Error:
        qDebug().noquote() << QStringLiteral("An error occured on slave: %1, error: %2, code: %3")
                                  .arg(slave->id())
                                  .arg(values.value(QStringLiteral("error")).toString(),
                                       values.value(QStringLiteral("code")).toString());
        dropSlave(slave);
        return;
    default:
        qDebug() << "Unknown state received from slave " << slave->id();
        return;
    }
}

void RTNetwork::onSlaveConnected(RTSlave* slave)
{
    // A slave that joins while the others load is given the same scene, and the session waits
    // for it; one that joins later loads it on its own and catches up once it has.
    if (sceneName.isEmpty() || stopped || ended)
        return;
    // A joining slave gets no rows and is left out of averages and sync targets until
    // bringUpToDate() clears the flag.
    slave->joining = !loading;
    auto* packet = new RTStatePacket(RTStatePacket::LoadScene);
    (*packet)[QStringLiteral("filename")] = sceneName;
    slave->sendStatePacket(packet);
}

void RTNetwork::bringUpToDate(RTSlave* slave)
{
    // Cleared before the balance below, which would otherwise pass this slave over.
    slave->joining = false;
    if (stopped || ended)
        return;
    // In the order the others were told: the scene's state, the view, the bands, the start.
    for (RTStatePacket* packet : told.replay(frameId))
        slave->sendStatePacket(packet);
    // A camera chosen by name wins over the record: setCamera() clears the name when it gets a
    // newer record, so a name still present is the later choice.
    if (!usedCamera.isEmpty()) {
        auto* packet = new RTStatePacket(RTStatePacket::UseCamera);
        (*packet)[QStringLiteral("cam_name")] = usedCamera;
        (*packet)[QStringLiteral("rt_frame_id")] = uint(frameId);
        slave->sendStatePacket(packet);
    } else if (cameraGiven) {
        auto* packet = new RTStatePacket(RTStatePacket::SetCamera);
        (*packet)[QStringLiteral("rt_cam")] = RTRecordImages::camera(camera);
        (*packet)[QStringLiteral("rt_frame_id")] = uint(frameId);
        slave->sendStatePacket(packet);
    }
    // While rendering, bandSlaves() accepts only slaves in this state, so it must be set before
    // the balance for this one to receive rows.
    if (rendering) {
        slave->state = RTSlave::Rendering;
        slave->heardAt = now();
        slave->framed = false;
    }
    // Before the resolution is set there are no bands: setting it gives this slave one too.
    if (imageHeight > 0)
        refresh_loadbalance(false);
    if (!rendering)
        return;
    // Built after the balance, because that raises frameId: if it went from 7 to 8, the start must
    // carry 8.
    auto* start = new RTStatePacket(RTStatePacket::StartRendering);
    (*start)[QStringLiteral("rt_frame_id")] = uint(frameId);
    slave->sendStatePacket(start);
    // A slave takes a pause only while it renders.
    if (paused) {
        auto* pause = new RTStatePacket(RTStatePacket::SetPaused);
        (*pause)[QStringLiteral("pause")] = true;
        slave->sendStatePacket(pause);
    }
}

void RTNetwork::abortSession(const QString& cause)
{
    // Set before the signal, so a slave connecting from then on is not given the scene.
    ended = true;
    emit sessionAborted(cause);
}

// With no slaves left the session ends. Otherwise the departure may be what the loading was
// waiting for, so that is checked before the rows are divided again.
void RTNetwork::onSlaveDisconnected(RTSlave* slave)
{
    if (manager->slaves().isEmpty()) {
        abortSession(tr("The Network API have no more slaves available and is shutting down."));
        return;
    }
    slave->state = RTSlave::NotLoaded;
    checkSlavesLoaded();
    // A slave that left before it caught up had no rows: the others keep theirs.
    if (!slave->joining)
        refresh_loadbalance(false);
}

// Returns false when this was the last slave, and the caller must then stop.
bool RTNetwork::dropSlave(RTSlave* slave)
{
    // Read before removeSlave(), after which the slave is not touched again.
    const bool hadRows = !slave->joining;
    slave->state = RTSlave::NotLoaded;
    manager->removeSlave(slave);
    // During loading, checkSlavesLoaded() ends the session with its own message about the failed
    // scene.
    if (manager->slaves().isEmpty()) {
        if (loading)
            checkSlavesLoaded();
        else
            abortSession(tr("The Network API have no more slaves available and is shutting down."));
        return false;
    }
    checkSlavesLoaded();
    if (imageHeight > 0 && hadRows)
        refresh_loadbalance(false);
    return true;
}

// Reports the end of loading once per scene: either all remaining slaves are loaded, or none is
// left and the session is aborted.
void RTNetwork::checkSlavesLoaded()
{
    if (!loading)
        return;
    for (const RTSlave* slave : manager->slaves())
        if (slave->state != RTSlave::Loaded)
            return;
    // Cleared before the signals, because a receiver may call startRendering(), which can come
    // back here through dropSlave().
    loading = false;
    if (manager->slaves().isEmpty())
        abortSession(tr("All slaves failed to load the scene"));
    else
        emit slavesInitialized();
}

// ---------------------------------------------------------------- slaves that stop answering

void RTNetwork::heard(RTSlave* slave)
{
    // Updated before anything else, so the slave is not judged by its old time again.
    slave->heardAt = now();
    if (!slave->silent)
        return;
    // Cleared before the balance, since bandSlaves() leaves silent slaves out.
    slave->silent = false;
    qDebug() << "Slave" << slave->id() << "answers again and is given a band";
    if (slave->state == RTSlave::Rendering && imageHeight > 0)
        refresh_loadbalance(false);
}

qint64 RTNetwork::silenceLimit(const RTSlave* slave)
{
    // Before its first frame a slave builds the scene for rendering and may say nothing for a
    // while; a slow slave's frames come further apart than its reports.
    if (!slave->framed)
        return SetupSilenceMs;
    // Allows three frame periods: 0.5 fps gives 3000 / 0.5 = 6000 ms, used if it exceeds
    // SilenceMs. A rate of 0 skips the division.
    const qint64 framePeriods = slave->fps > 0.0f ? qint64(3000.0f / slave->fps) : 0;
    return qMax(SilenceMs, framePeriods);
}

void RTNetwork::checkSilentSlaves()
{
    if (!rendering)
        return;
    const qint64 time = now();
    // Losses are collected first and the rows divided once after the loop; balancing inside it
    // could give rows to a slave about to be found silent as well.
    bool lost = false;
    for (RTSlave* slave : manager->slaves()) {
        if (slave->silent || slave->state != RTSlave::Rendering)
            continue;
        if (time - slave->heardAt <= silenceLimit(slave))
            continue;
        qWarning() << "Slave" << slave->id() << "stopped answering; its rows go to the others";
        // Marks the slave as reported, so later checks pass over it until heard() clears the flag.
        slave->silent = true;
        slave->clearRegion();
        lost = true;
    }
    // With every slave silent there is nobody to give the rows to: the bands wait for them.
    if (lost && !bandSlaves().isEmpty() && imageHeight > 0)
        refresh_loadbalance(false);
}

// ---------------------------------------------------------------- load balance

QList<RTSlave*> RTNetwork::bandSlaves() const
{
    // Before rendering starts, slaves that are still loading share the rows too; afterwards only
    // rendering ones do.
    QList<RTSlave*> sharing;
    for (RTSlave* slave : manager->slaves())
        if (!slave->silent && !slave->joining && (!rendering || slave->state == RTSlave::Rendering))
            sharing.append(slave);
    return sharing;
}

void RTNetwork::refresh_loadbalance()
{
    refresh_loadbalance(true);
}

void RTNetwork::refresh_loadbalance(bool useFPS)
{
    // A balance still waiting on the timer is replaced by this one.
    loadBalanceTimer->stop();
    const QList<RTSlave*> sharing = bandSlaves();
    // Leaves before the generation is raised, so frames under way stay valid when nobody can take
    // rows.
    if (sharing.isEmpty())
        return;
    float fpsSum = 0.0f;
    for (const RTSlave* slave : sharing)
        fpsSum += slave->fps;
    const float average = fpsSum / float(sharing.size());
    // Raised before the bands are handed out, because setRegion() passes the number on. That is
    // also why unchanged bands are resent when no new layout fits. A single slave goes through the
    // core split, which gives it the whole image.
    nextGeneration();
    qDebug() << "Refreshing load balance";
    const bool assigned =
        useFPS && sharing.size() != 1 ? balanceByFrameRate(sharing, average) : balanceByCores(sharing);
    if (!assigned)
        resendBands(sharing);
    // A slave takes a new band before it answers again (it waits for its render thread to run
    // the change, then renders the band anew): until its first frame of it, it is setting up.
    for (RTSlave* slave : sharing)
        slave->framed = false;
    // Set even if the old bands were kept, so the next attempt waits for the interval again.
    balancedAt = now();
}

// Grows the band of a slave faster than average by about a tenth and shrinks the others. With 100
// rows, old bands 0-48 and 48-100 and rates 12 and 8, the first gets 1 + 52 = 53, rounded up to
// 56, and the last takes 56-100.
bool RTNetwork::balanceByFrameRate(const QList<RTSlave*>& sharing, float average)
{
    // Without measured rates there is nothing to compare, and the caller resends the old bands.
    if (double(average) <= 0.001)
        return false;
    const qint64 n = sharing.size();
    QList<Rows> bands;
    qint64 start = 0;
    for (qint64 j = 0; j < n; ++j) {
        const RTSlave* slave = sharing[j];
        qint64 end = imageHeight;
        if (j != n - 1) {
            const RTSlave::Band& previous = slave->band();
            const int rows = previous.yMax > previous.yMin ? previous.yMax - previous.yMin : 0;
            const double factor = slave->fps > average ? 1.1 : 0.9;
            const qint64 x = start + 1 + qint64(double(float(rows)) * factor);
            // The limit leaves four rows for each later slave. With 8 rows and three slaves it
            // gives 8 - 8 = 0, an empty first band, which the check below rejects.
            end = qMin(roundUpToBand(x), qint64(imageHeight) - BandRows * (n - 1 - j));
            end = qMin(end, qint64(imageHeight));
        }
        bands.append({start, end});
        start = end;
    }
    // The whole layout is checked before the first setRegion(), so a rejected one leaves no slave
    // with a changed band.
    if (!coversImage(bands, imageHeight)) {
        qDebug() << "No band layout by frame rate fits" << n << "slaves into" << imageHeight << "rows";
        return false;
    }
    for (qint64 j = 0; j < n; ++j) {
        qDebug() << "SLAVE: " << bands[j].first << bands[j].end;
        sharing[j]->setRegion(0, int(bands[j].first), imageWidth, int(bands[j].end), uint(imageWidth),
                              uint(imageHeight), frameId, true);
        // The view goes out again with the new bands; before the first camera the slaves keep
        // the scene's own view (a default record would replace it).
        pendingCamera = cameraGiven;
    }
    return true;
}

// With 100 rows and slaves of 8 and 4 cores, each core gets 100 / 12 = 8 rows: the first band is
// 0-64, and the last is extended from 96 to 100.
bool RTNetwork::balanceByCores(const QList<RTSlave*>& sharing)
{
    qint64 coreSum = 0;
    // A slave that has not reported its cores counts as one, which also keeps the divisor above
    // zero.
    for (const RTSlave* slave : sharing)
        coreSum += qMax(1, slave->cores);
    const qint64 rowsPerCore = qint64(imageHeight) / coreSum;
    QList<Rows> bands;
    qint64 start = 0;
    for (qsizetype j = 0; j < sharing.size(); ++j) {
        qint64 end = roundUpToBand(start + qMax(1, sharing[j]->cores) * rowsPerCore);
        if (j == sharing.size() - 1) {
            qDebug() << "Adding rows to last slave: " << imageHeight - end;
            // The last band takes up what the division and the rounding left over.
            end = imageHeight;
        }
        bands.append({start, end});
        start = end;
    }
    // More slaves than 4-row bands (or no image yet): the bands stay as they were.
    if (!coversImage(bands, imageHeight)) {
        qDebug() << "No band layout by cores fits" << sharing.size() << "slaves into" << imageHeight
                 << "rows";
        return false;
    }
    for (qsizetype j = 0; j < sharing.size(); ++j) {
        sharing[j]->setRegion(0, int(bands[j].first), imageWidth, int(bands[j].end), uint(imageWidth),
                              uint(imageHeight), frameId, true);
        qDebug().nospace() << "Setting Slave " << j << " region to: (0," << bands[j].first << ")("
                           << imageWidth << "," << bands[j].end << ")";
    }
    return true;
}

// Gives each slave its old rows under the new frameId, without which its frames would be dropped
// as outdated. Empty bands, and those that no longer match the image after a size change, such as
// xMax 1920 in a 1280-wide image, are not sent.
void RTNetwork::resendBands(const QList<RTSlave*>& sharing)
{
    for (RTSlave* slave : sharing) {
        const RTSlave::Band band = slave->band();
        if (band.yMax > band.yMin && band.yMax <= imageHeight && band.xMax == imageWidth)
            slave->setRegion(band.xMin, band.yMin, band.xMax, band.yMax, uint(imageWidth), uint(imageHeight),
                             frameId, true);
    }
}
