/*
 * Runs one render slave: starts the render API, joins the master through the link, turns its
 * messages into API calls and sends rendered rows back. A message goes from onMessage to its
 * handler and, if it changed the image, on to changesTaken, which restarts a running render and
 * adopts the generation the message names. A timer polls for frames and sends the band's rows
 * stamped with that generation. Frames flow only while rendering, with a band set and the frame
 * connection answered. start() has to succeed first, because the handlers use the API it creates;
 * finished reports the end.
 */
#include "RTSlaveSession.h"

#include "RTFramePacket.h"
#include "RTRecordImages.h"
#include "RTSlaveFrames.h"
#include "RTSlaveLink.h"
#include "RTStatePacket.h"
#include "VistrelVersion.h"

#include "render_api/tvkRT_scene_probe.h"
#include "render_api/types/VCameraRecord.h"
#include "render_api/types/tvkRT_api.h"
#include "render_api/types/tvkRT_init_parm.h"
#include "render_api/types/tvkRT_settings.h"
#include "runtime/tvk_threads.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

namespace
{

constexpr int ReportIntervalMs = 1000;
// At 10 ms a frame is looked for up to 100 times a second, and a poll that finds none returns at
// once.
constexpr int PollIntervalMs = 10;
// The largest image setBand accepts, 16384 × 16384 at 3 bytes a pixel, takes 805306368 bytes,
// which still fits a signed 32-bit size.
constexpr int MaxImageSide = 16384;

int runNothing(void*)
{
    return 0;
}

// Byte arrays are written as hex because QVariant would read them as UTF-8 text and spoil binary
// records: the bytes 00 ff become "00ff".
QString valueText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex());
    return value.toString();
}

} // namespace

RTSlaveSession::RTSlaveSession(const RTSlaveOptions& options, QObject* parent)
    : QObject(parent), options(options),
      link(new RTSlaveLink(options.host, options.port, options.id, options.secret, this))
{
    connect(link, &RTSlaveLink::ready, this, &RTSlaveSession::onReady);
    connect(link, &RTSlaveLink::message, this, &RTSlaveSession::onMessage);
    connect(link, &RTSlaveLink::frameWritten, this, &RTSlaveSession::onFrameWritten);
    // The text in failure decides the result: a close by the master with no load failure pending
    // leaves it empty and gives 0, while a refusal or lost connection fills it and gives 1.
    connect(link, &RTSlaveLink::closed, this, [this](bool endedByMaster, const QString& reason) {
        // A master that drops the slave after its scene failed to load ends a session that
        // failed, not one that ran its course.
        if (endedByMaster && !loadFailure.isEmpty())
            failure =
                tr("The master ended the session after the scene could not be loaded: %1").arg(loadFailure);
        else if (!endedByMaster)
            failure = reason;
        emit finished(failure.isEmpty() ? 0 : 1);
    });
    reportTimer.setInterval(ReportIntervalMs);
    connect(&reportTimer, &QTimer::timeout, this, &RTSlaveSession::reportFrameRate);
    pollTimer.setInterval(PollIntervalMs);
    connect(&pollTimer, &QTimer::timeout, this, &RTSlaveSession::pollFrame);
}

RTSlaveSession::~RTSlaveSession()
{
    // The link goes first, so no message or close can reach this object while the API is being
    // taken down. Rendering is then stopped before the API is freed.
    delete link;
    if (api) {
        if (rendering)
            api->stop_rendering();
        tvkRT_free_api(api);
    }
}

// Each failure sets the failure text and returns before the link is started, so no connection is
// tried by a slave that cannot run.
bool RTSlaveSession::start()
{
    if (!options.logFile.isEmpty()) {
        log.setFileName(options.logFile);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            failure = QStringLiteral("Cannot write the message log \"%1\"").arg(options.logFile);
            return false;
        }
    }
    api = tvkRT_create_api();
    if (api)
        api->set_version(kVistrelVersionMajor, kVistrelVersionMinor, kVistrelVersionBuild);
    // Static, so the bytes behind the pointer handed to the API outlive this call.
    static const QByteArray home = QDir::currentPath().toUtf8();
    tvkRT_init_parm parm;
    parm.fallback_home = home.constData();
    parm.thread_count = options.cores;
    if (!api || api->init(&parm) != 0) {
        failure = QStringLiteral("The render API did not start");
        return false;
    }
    api->set_pass_limit(options.passes);
    link->start();
    return true;
}

void RTSlaveSession::onReady()
{
    // Without --cores the API was given 0 threads in start(), but the master is told the machine's
    // actual count.
    const int cores = options.cores > 0 ? options.cores : tvk_hardware_threads();
    sendState(RTStatePacket::Cores,
              {{QStringLiteral("cores"), cores}, {QStringLiteral("refresh_balance"), false}});
    // The clock must run before the rate is started or reported, since both take their times from
    // it. The first report goes out at once, not an interval later.
    clock.start();
    frameRate.start(clock.elapsed());
    reportFrameRate();
    reportTimer.start();
    pollTimer.start();
}

void RTSlaveSession::reportFrameRate()
{
    // A rate given with --fps replaces the measured one in every report, whatever the slave really
    // achieves.
    const double rate = options.fps > 0.0 ? options.fps : frameRate.rate(clock.elapsed());
    sendState(RTStatePacket::FrameRate, {{QStringLiteral("fps"), float(rate)}});
}

// The packet belongs to the link once it is passed on and must not be touched here afterwards.
void RTSlaveSession::sendState(int type, const QMap<QString, QVariant>& values)
{
    auto* packet = new RTStatePacket(type);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        (*packet)[it.key()] = it.value();
    link->sendState(packet);
}

void RTSlaveSession::sendError(const QString& code, const QString& text)
{
    sendState(RTStatePacket::Error, {{QStringLiteral("code"), code}, {QStringLiteral("error"), text}});
}

// Writes the type and then the values in the map's key order, so equal messages give equal lines:
// type 5 with b = 2 and a = 1 becomes "5 a=1 b=2". Each line is flushed, so it is in the file even
// if handling the message blocks.
void RTSlaveSession::logMessage(int type, const QMap<QString, QVariant>& values)
{
    if (!log.isOpen())
        return;
    QString line = QString::number(type);
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        line += QLatin1Char(' ') + it.key() + QLatin1Char('=') + valueText(it.value());
    log.write(line.toUtf8() + '\n');
    log.flush();
}

void RTSlaveSession::onMessage(const QByteArray& body)
{
    const RTStatePacket packet(body);
    const QMap<QString, QVariant> values = packet.values();
    logMessage(packet.type(), values);
    switch (packet.type()) {
    case RTStatePacket::LoadScene:
        loadScene(values.value(QStringLiteral("filename")).toString());
        return;
    case RTStatePacket::SetBand:
        setBand(values);
        return;
    case RTStatePacket::StartRendering:
        // A start before a scene is loaded, or while already rendering, does not call the API
        // again, but its frame id is still taken. The flag is set first so that changesTaken sees
        // a render that has just begun.
        if (loaded && !rendering)
            rendering = api->start_rendering() == 1;
        changesTaken(values);
        return;
    case RTStatePacket::StopRendering:
        if (rendering)
            api->stop_rendering();
        rendering = false;
        return;
    case RTStatePacket::SetPaused:
        // Pausing is not a change to the image: the generation and the preview state stay as they
        // are.
        if (rendering)
            api->set_paused(values.value(QStringLiteral("pause")).toBool(), false);
        return;
    case RTStatePacket::SetSettings:
        setSettings(values);
        return;
    default:
        break;
    }
    // Only a change that was really applied restarts the image and moves the generation on.
    if (applyChange(packet.type(), values))
        changesTaken(values);
}

// Returns whether the scene was changed, which tells onMessage to call changesTaken. Without a
// loaded scene, or with a record that cannot be read, nothing reaches the API and the result is
// false.
bool RTSlaveSession::applyChange(int type, const QMap<QString, QVariant>& values)
{
    if (!loaded)
        return false;
    const int objectId = values.value(QStringLiteral("obj_id")).toInt();
    switch (type) {
    case RTStatePacket::SetCamera: {
        VCameraRecord camera;
        if (!RTRecordImages::readCamera(values.value(QStringLiteral("rt_cam")).toByteArray(), &camera))
            return false;
        return api->update_active_camera(&camera);
    }
    case RTStatePacket::HideObject:
        return api->hide_object(objectId);
    case RTStatePacket::ShowObject:
        return api->show_object(objectId);
    case RTStatePacket::DeleteObject:
        return api->delete_object(objectId);
    case RTStatePacket::UndeleteObject:
        return api->undelete_object(objectId);
    case RTStatePacket::UseCamera:
        return api->use_camera(values.value(QStringLiteral("cam_name")).toString().toUtf8().constData());
    case RTStatePacket::UpdateEnvironmentLighting:
        api->update_environment_lighting();
        return true;
    case RTStatePacket::ReloadEnvironment:
        api->reload_environment();
        return true;
    case RTStatePacket::SetEnvironmentTransform: {
        double matrix[16];
        if (!RTRecordImages::readMatrix(values.value(QStringLiteral("T")).toByteArray(), matrix))
            return false;
        api->set_environment_transform(matrix, values.value(QStringLiteral("fast")).toBool());
        return true;
    }
    case RTStatePacket::SetEnvironment:
        // Counts as a change even when the image is not found: the error is sent and the message's
        // frame id is still taken.
        setEnvironment(values.value(QStringLiteral("filename")).toString(),
                       values.value(QStringLiteral("force_reload")).toBool());
        return true;
    default:
        // Frame-arrival and synchronisation ticks ask nothing of this slave.
        return false;
    }
}

void RTSlaveSession::changesTaken(const QMap<QString, QVariant>& values)
{
    // The image starts over once the render thread has run the changes, and the frame it had
    // published is withdrawn: every frame polled from here on carries the new generation. The
    // empty callback makes the queue busy, so the sync marker asks for the restart even for a
    // change that posted nothing (a band of the same size); both go in one locked batch, or
    // the render thread could run the callback before the marker and find nothing to restart.
    if (rendering) {
        api->lock();
        api->run_in_render_thread(&runNothing, nullptr);
        api->sync(false);
        api->unlock();
        api->wait_for_commands();
    }
    // A message without a frame id keeps the current generation, but the next band still counts as
    // the first after a change.
    if (values.contains(QStringLiteral("rt_frame_id")))
        generation = values.value(QStringLiteral("rt_frame_id")).toInt();
    previewSent = false;
}

// Accepts a bare file name only; "sub/a.png" or ".." gives an empty path, which the callers must
// treat as a refusal.
QString RTSlaveSession::sceneFile(const QString& name) const
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return {};
    return QDir(options.sceneDir).filePath(name);
}

void RTSlaveSession::loadScene(const QString& fileName)
{
    const QString path = sceneFile(fileName);
    if (path.isEmpty()) {
        failLoad(QStringLiteral("input"), tr("The scene name \"%1\" is not a file name").arg(fileName));
        return;
    }
    sendState(RTStatePacket::Loading);
    link->flush();
    // The fault answers after Loading has gone out, so the master sees the same order of messages
    // as with a real failure.
    if (options.failLoad) {
        failLoad(QStringLiteral("load"), tr("Failed reading input file \"%1\"").arg(fileName));
        return;
    }
    if (!QFileInfo(path).isFile()) {
        failLoad(QStringLiteral("load"), tr("The scene \"%1\" is not in the scene folder").arg(fileName));
        return;
    }
    // Rendering stops before the scene under it is replaced. The returns above come earlier, so a
    // bad name or an absent file leaves a running scene as it was.
    if (rendering)
        api->stop_rendering();
    rendering = false;
    // Images the scene names by a relative name (its environment, its textures) are beside it,
    // as when the application opens it.
    const QByteArray pathBytes = path.toUtf8();
    tvkRT_add_scene_folder_to_search_path(pathBytes.constData());
    // setup_scene runs only if load_scene returned 0. If either fails, loaded is false and scene
    // changes and settings are ignored until a later load succeeds.
    loaded = api->load_scene(pathBytes.constData()) == 0 && api->setup_scene(true) == 0;
    // A valid band is at least 1 pixel wide, so zero matches none and applyBand has to set the
    // resolution again for the new scene.
    appliedWidth = appliedHeight = 0;
    if (loaded && haveBand)
        applyBand();
    if (loaded) {
        loadFailure.clear();
        sendState(RTStatePacket::Loaded);
    } else {
        failLoad(QStringLiteral("load"), tr("Failed reading input file \"%1\"").arg(fileName));
    }
}

// The text is kept until a scene loads, so that a close by the master in the meantime is reported
// as a failed session.
void RTSlaveSession::failLoad(const QString& code, const QString& text)
{
    loadFailure = text;
    sendError(code, text);
}

// Values that are absent read as 0 and fail the check. A refused band leaves the previous one in
// force and the generation unchanged.
void RTSlaveSession::setBand(const QMap<QString, QVariant>& values)
{
    const int width = values.value(QStringLiteral("screen_x")).toInt();
    const int height = values.value(QStringLiteral("screen_y")).toInt();
    const int firstRow = values.value(QStringLiteral("y_min")).toInt();
    const int endRow = values.value(QStringLiteral("y_max")).toInt();
    if (width < 1 || width > MaxImageSide || height < 1 || height > MaxImageSide || firstRow < 0 ||
        endRow <= firstRow || endRow > height) {
        sendError(QStringLiteral("input"), tr("The band %1 to %2 of %3 x %4 does not fit the image")
                                               .arg(firstRow)
                                               .arg(endRow)
                                               .arg(width)
                                               .arg(height));
        return;
    }
    constexpr int Cell = 4;
    // The rendered rows are widened to multiples of 4, with the end held to the image: rows 10 to
    // 21 of 100 render as 8 to 24, but of 22 as 8 to 22. Only the rows asked for are sent.
    band = {firstRow,
            endRow,
            width,
            height,
            firstRow / Cell * Cell,
            qMin(height, (endRow + Cell - 1) / Cell * Cell)};
    // A band that comes before the scene is kept, and loadScene applies it.
    haveBand = true;
    if (loaded)
        applyBand();
    changesTaken(values);
}

void RTSlaveSession::applyBand()
{
    // The resolution is set only when it differs from the one last applied; the row range is set
    // each time.
    if (band.width != appliedWidth || band.height != appliedHeight) {
        api->set_resolution(band.width, band.height);
        appliedWidth = band.width;
        appliedHeight = band.height;
    }
    tvkRT_settings rows{};
    rows.region[0] = band.renderFirst;
    rows.region[1] = band.renderEnd;
    api->set_settings(&rows, RTSET_EXTRA, RTX_CODE_2);
}

void RTSlaveSession::setSettings(const QMap<QString, QVariant>& values)
{
    int32_t mask = 0, extra = 0;
    tvkRT_settings settings{};
    // The flags are read before the settings because readSettings needs extra. If one of the three
    // cannot be read, nothing is applied.
    if (!loaded || !RTRecordImages::readInt32(values.value(QStringLiteral("flags")).toByteArray(), &mask) ||
        !RTRecordImages::readInt32(values.value(QStringLiteral("flags2")).toByteArray(), &extra) ||
        !RTRecordImages::readSettings(values.value(QStringLiteral("settings")).toByteArray(), extra,
                                      &settings))
        return;
    api->set_settings(&settings, RTRecordImages::receivableMask(uint32_t(mask), extra), extra);
    changesTaken(values);
}

void RTSlaveSession::setEnvironment(const QString& path, bool forceReload)
{
    // The master names a file of its own machine: the slave takes it from its scene folder.
    const QString local = sceneFile(QFileInfo(path).fileName());
    if (local.isEmpty() || !QFileInfo(local).isFile()) {
        // Sent as a plain error, not through failLoad, so an absent image does not make the
        // session count as failed when the master ends it.
        sendError(QStringLiteral("input"),
                  tr("The environment image \"%1\" is not in the scene folder").arg(path));
        return;
    }
    api->set_environment(local.toUtf8().constData(), forceReload);
}

void RTSlaveSession::pollFrame()
{
    if (!rendering || !haveBand || !link->frameConnected())
        return;
    if (options.exitAfterFrames > 0 && framesSent >= options.exitAfterFrames)
        return; // the last frames are on their way; the slave ends once they are written
    const unsigned char* frame = api->get_frame(true);
    if (!frame)
        return;
    const tvkRT_frame_size size = api->held_frame_size();
    // Frames of another size or other rows were rendered before the band took effect.
    if (size.width != band.width || size.image_height != band.height || size.first_row != band.renderFirst ||
        size.height != band.renderEnd - band.renderFirst || size.channels < 3)
        return;
    // The frame's memory begins at its first rendered row, not at row 0 of the image. For a band
    // of 10 to 21 rendered from row 8, rows 2 to 13 of the buffer are copied.
    const QByteArray pixels = RTSlaveFrames::band(
        frame, size.width, size.channels, band.firstRow - size.first_row, band.endRow - size.first_row);
    // The first band after a change goes as a quarter-resolution preview. When refining has
    // stopped by the time it is polled, the whole band follows at once: no later frame brings it.
    const bool final = options.passes > 0 && size.passes >= options.passes;
    const int renderedEnd = size.first_row + size.height;
    // With a limit of 16 passes, a frame polled at pass 3 sends just the preview, and a later poll
    // sends the full band. A first frame polled at pass 16 sends both.
    if (options.preview && !previewSent) {
        previewSent = true;
        sendBand(RTSlaveFrames::quarterPreview(pixels, size.width, band.endRow - band.firstRow), size.passes,
                 size.first_row, renderedEnd);
        if (!final)
            return;
    }
    sendBand(pixels, size.passes, size.first_row, renderedEnd);
}

void RTSlaveSession::sendBand(const QByteArray& pixels, int passes, int renderedFirst, int renderedEnd)
{
    RTFrameHeader header;
    // Width and rows describe the band at full resolution, also when the pixels are a preview.
    header.width = band.width;
    header.firstRow = band.firstRow;
    header.endRow = options.badBand ? band.height + 8 : band.endRow;
    // Counted before use, so the first packet is number 1; the same number serves as the packet's
    // id below.
    header.frames = ++framesSent;
    header.dataType = options.floatData ? RTFrameHeader::Float : RTFrameHeader::Rgb8;
    header.generation = options.staleGeneration ? generation - 1 : generation;
    frameRate.frameSent(clock.elapsed());
    // Further header fields, which the master skips: the passes the frame holds since the last
    // change, and the first and end row the render API rendered, so a test master can tell the
    // final frame of a view and the rows each slave rendered.
    QByteArray extra(12, '\0');
    // Three big-endian 32-bit numbers at offsets 0, 4 and 8: 3 passes over rows 8 to 24 are stored
    // as 3, 8 and 24.
    qToBigEndian<qint32>(passes, extra.data());
    qToBigEndian<qint32>(renderedFirst, extra.data() + 4);
    qToBigEndian<qint32>(renderedEnd, extra.data() + 8);
    link->sendFrame(new RTFramePacket(RTFramePacket::body(header, pixels, extra), framesSent));
}

// Counts packets written to the socket, not those handed to the link. With a limit of 3 the third
// one ends the run with result 0; without a limit the count has no effect.
void RTSlaveSession::onFrameWritten()
{
    ++framesWritten;
    if (options.exitAfterFrames > 0 && framesWritten >= options.exitAfterFrames)
        emit finished(0);
}
