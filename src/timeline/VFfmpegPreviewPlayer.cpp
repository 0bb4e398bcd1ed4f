/*
 * Plays a video by decoding it into memory with an external process and showing the images on a
 * timer. setSource() starts two processes: a prober that reads frame rate and frame count, and a
 * decoder whose output is cut into frames as it arrives. Until the prober ends, steps do nothing
 * and seeks are held back, because times depend on the rate. Playback may begin while decoding
 * goes on, and a seek past the decoded frames is remembered in wanted until its frame arrives.
 */
#include "VFfmpegPreviewPlayer.h"

#include "VVideoFrameView.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// Frames wider or taller than this are not taken: a preview is a few hundred pixels wide.
constexpr int kMaxFrameSide = 16384;

// ffprobe beside the decoder, else the one on the search path.
QString findProber(const QString& decoder)
{
    const QFileInfo beside(QFileInfo(decoder).dir().filePath(QStringLiteral("ffprobe")));
    if (beside.isFile() && beside.isExecutable())
        return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

// "30/1" or "30000/1001" as frames a second; 0 when it is no rate.
double parseRate(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    bool numeratorOk = false;
    bool denominatorOk = parts.size() == 1;
    const double numerator = parts.value(0).toDouble(&numeratorOk);
    const double denominator = parts.size() == 2 ? parts[1].toDouble(&denominatorOk) : 1.0;
    // The negated test also refuses NaN, and "0/0" ends here with 0. "30000/1001" passes and gives
    // about 29.97.
    if (!numeratorOk || !denominatorOk || !(denominator > 0.0))
        return 0.0;
    const double rate = numerator / denominator;
    // The upper limit of 1000 keeps the timer interval computed from the rate at 1 ms or more.
    return std::isfinite(rate) && rate > 0.0 && rate <= 1000.0 ? rate : 0.0;
}

// Reads the next whitespace-separated number of a PPM header from position at; -1 when the
// header is not all there yet or is no number.
int nextHeaderNumber(const QByteArray& bytes, qsizetype& at)
{
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
        ++at;
    const qsizetype start = at;
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
        ++at;
    // A number touching the end of the bytes may be cut off, such as "64" of "640", so it counts
    // only once a byte follows it.
    if (at == start || at >= bytes.size() || at - start > 6)
        return -1;
    return bytes.mid(start, at - start).toInt();
}

} // namespace

VFfmpegPreviewPlayer::VFfmpegPreviewPlayer(QWidget* parent, const QString& decoder, double fallbackFps)
    : VPreviewPlayer(parent), decoderProgram(decoder), fps(fallbackFps > 0.0 ? fallbackFps : 30.0),
      view(new VVideoFrameView(parent)), ticker(new QTimer(this))
{
    ticker->setTimerType(Qt::PreciseTimer);
    ticker->setInterval(int(std::lround(1000.0 / fps)));
    connect(ticker, &QTimer::timeout, this, &VFfmpegPreviewPlayer::step);
}

VFfmpegPreviewPlayer::~VFfmpegPreviewPlayer()
{
    stopProcesses();
}

QWidget* VFfmpegPreviewPlayer::videoWidget()
{
    return view;
}

void VFfmpegPreviewPlayer::stopProcesses()
{
    for (QProcess* process : {prober, decoder}) {
        if (!process)
            continue;
        // Disconnected first, so that killing the process cannot run the finished handlers.
        // Deletion is deferred because this can be reached from a signal of the same process.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(5000);
        process->deleteLater();
    }
    prober = nullptr;
    decoder = nullptr;
}

void VFfmpegPreviewPlayer::setSource(const QString& path)
{
    stopProcesses();
    source = path;
    pending.clear();
    frames.clear();
    keptBytes = 0;
    probedFrames = 0;
    decodingDone = false;
    current = -1;
    // Makes the first frame appear as soon as it is decoded, even when not playing.
    wanted = 0;
    seekAfterProbe = -1;
    view->setFrame(QImage());
    startProbe();
    startDecoder();
}

void VFfmpegPreviewPlayer::startProbe()
{
    const QString program = findProber(decoderProgram);
    // With no prober the fallback rate stays in use and nothing waits for a probe.
    if (program.isEmpty())
        return;
    prober = new QProcess(this);
    connect(prober, &QProcess::finished, this, &VFfmpegPreviewPlayer::onProbeFinished);
    // A process that fails to start never emits finished, so this path has to clear the prober, or
    // steps and seeks would wait for it forever.
    connect(prober, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onProbeFinished();
    });
    prober->start(program, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                            QStringLiteral("stream=r_frame_rate,nb_frames"), QStringLiteral("-of"),
                            QStringLiteral("default=noprint_wrappers=1"), source});
}

void VFfmpegPreviewPlayer::onProbeFinished()
{
    if (!prober)
        return;
    const QStringList lines = QString::fromLatin1(prober->readAllStandardOutput()).split(QLatin1Char('\n'));
    prober->deleteLater();
    // Cleared before the held seek is replayed below, since setPosition() would otherwise just
    // store it again.
    prober = nullptr;
    for (const QString& line : lines) {
        const QString value = line.section(QLatin1Char('='), 1).trimmed();
        if (line.startsWith(QLatin1String("r_frame_rate="))) {
            if (const double rate = parseRate(value); rate > 0.0) {
                fps = rate;
                ticker->setInterval(int(std::lround(1000.0 / fps)));
            }
        } else if (line.startsWith(QLatin1String("nb_frames="))) {
            // A count that is no number, such as "N/A", becomes 0, and the duration then rests on
            // the decoded frames alone.
            probedFrames = std::max(0, value.toInt());
        }
    }
    announceDuration();
    if (seekAfterProbe >= 0)
        setPosition(std::exchange(seekAfterProbe, -1));
}

void VFfmpegPreviewPlayer::startDecoder()
{
    if (decoderProgram.isEmpty() || source.isEmpty()) {
        qWarning() << "The preview player has no video decoder";
        // Lets step() reach finished() instead of waiting for frames that will not come.
        decodingDone = true;
        return;
    }
    decoder = new QProcess(this);
    connect(decoder, &QProcess::readyReadStandardOutput, this, &VFfmpegPreviewPlayer::takeDecodedBytes);
    connect(decoder, &QProcess::finished, this, &VFfmpegPreviewPlayer::onDecoderFinished);
    connect(decoder, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onDecoderFinished();
    });
    // Each frame comes as a PPM picture, which names its own size.
    decoder->start(decoderProgram,
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                    QStringLiteral("-i"), source, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                    QStringLiteral("-f"), QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
                    QStringLiteral("ppm"), QStringLiteral("pipe:1")});
}

void VFfmpegPreviewPlayer::takeDecodedBytes()
{
    if (!decoder)
        return;
    pending += decoder->readAllStandardOutput();
    // Output arrives in pieces of any size: one read may complete several frames, or leave part of
    // one in pending for the next read.
    while (takeOneFrame()) {
    }
}

bool VFfmpegPreviewPlayer::takeOneFrame()
{
    if (pending.size() < 2)
        return false;
    if (!pending.startsWith("P6")) {
        qWarning() << "The preview player's decoder gave no picture; the video plays up to here";
        stopProcesses();
        decodingDone = true;
        announceDuration();
        return false;
    }
    // Parsing restarts from here on each call, as nothing is removed from pending until a whole
    // frame is there.
    qsizetype at = 2;
    const int width = nextHeaderNumber(pending, at);
    const int height = width > 0 ? nextHeaderNumber(pending, at) : -1;
    const int maximum = height > 0 ? nextHeaderNumber(pending, at) : -1;
    if (maximum < 0)
        return false;
    if (width > kMaxFrameSide || height > kMaxFrameSide || maximum != 255) {
        qWarning() << "The preview player does not take frames of" << width << "x" << height;
        stopProcesses();
        decodingDone = true;
        announceDuration();
        return false;
    }
    // Three bytes per pixel: the 15-byte header "P6\n640 360\n255\n" is followed by 691200 picture
    // bytes, so the frame is complete at 691215.
    const qsizetype pictureBytes = qsizetype(width) * height * 3;
    // One whitespace character ends the header.
    const qsizetype start = at + 1;
    if (pending.size() < start + pictureBytes)
        return false;
    QImage frame(width, height, QImage::Format_RGB888);
    // Copied row by row because QImage pads each line to a multiple of 4 bytes while PPM rows are
    // packed: a width of 350 has 1050 bytes in the stream and 1052 in the image.
    for (int y = 0; y < height; ++y)
        std::copy_n(pending.constData() + start + qsizetype(y) * width * 3, width * 3, frame.scanLine(y));
    pending.remove(0, start + pictureBytes);
    keptBytes += frame.sizeInBytes();
    // The frame that crosses the limit is dropped, and those already stored stay playable.
    if (keptBytes > kMaxDecodedBytes) {
        qWarning() << "The preview video is too large to hold; it plays up to frame" << frames.size();
        stopProcesses();
        decodingDone = true;
        announceDuration();
        return false;
    }
    frames.push_back(std::move(frame));
    // Completes a seek that was made before this frame was decoded.
    if (wanted == int(frames.size()) - 1)
        show(wanted);
    return true;
}

void VFfmpegPreviewPlayer::onDecoderFinished()
{
    if (!decoder)
        return;
    takeDecodedBytes();
    // Tested again because taking the last bytes may have ended in stopProcesses(), which clears
    // the pointer.
    if (decoder && (decoder->exitStatus() != QProcess::NormalExit || decoder->exitCode() != 0))
        qWarning().noquote() << "The preview's video decoder failed:" << decoder->errorString()
                             << QString::fromLocal8Bit(decoder->readAllStandardError()).trimmed();
    if (decoder)
        decoder->deleteLater();
    decoder = nullptr;
    decodingDone = true;
    announceDuration();
}

void VFfmpegPreviewPlayer::announceDuration()
{
    // During decoding the larger of the probed and decoded counts is used, afterwards the real
    // one. At 30 frames a second, 300 probed frames announce 10000 ms, corrected to 9933 if only
    // 298 were decoded.
    const int count = decodingDone ? int(frames.size()) : std::max(probedFrames, int(frames.size()));
    emit durationChanged(timeOf(count));
}

qint64 VFfmpegPreviewPlayer::timeOf(int index) const
{
    // Computed from the index each time, so rounding does not add up: at 30 frames a second,
    // frames 1, 2 and 3 start at 33, 67 and 100 ms.
    return qint64(std::llround(index * 1000.0 / fps));
}

void VFfmpegPreviewPlayer::show(int index)
{
    // The index must be that of a decoded frame. Setting wanted as well leaves no older seek
    // pending.
    current = index;
    wanted = index;
    view->setFrame(frames[size_t(index)]);
}

void VFfmpegPreviewPlayer::play()
{
    playing = true;
    ticker->start();
}

void VFfmpegPreviewPlayer::pause()
{
    playing = false;
    ticker->stop();
}

bool VFfmpegPreviewPlayer::isPlaying() const
{
    return playing;
}

void VFfmpegPreviewPlayer::step()
{
    // Times count in the video's own frame rate, which the probe is still reading.
    if (prober)
        return;
    // The frame after the one shown, once it is decoded: each frame gets its whole time.
    if (current + 1 < int(frames.size())) {
        show(current + 1);
        emit positionChanged(timeOf(current));
        return;
    }
    // Playback has caught up with the decoder: the current frame stays and the ticker tries again.
    if (!decodingDone)
        return;
    // The last frame has had its time.
    pause();
    // Emitted after pause(), so a slot that calls play() to loop is not stopped again.
    emit finished();
}

void VFfmpegPreviewPlayer::setPosition(qint64 milliseconds)
{
    if (prober) {
        seekAfterProbe = milliseconds;
        return;
    }
    const int known = decodingDone ? int(frames.size()) : std::max(probedFrames, int(frames.size()));
    // The small addition keeps a product just under a whole number from falling to the frame
    // before. At 30 frames a second, 50 ms gives 1.5, so frame 1 is chosen and 33 ms reported.
    const double frame = std::floor(double(milliseconds) * fps / 1000.0 + 1e-6);
    // Clamped while still a double, so a huge position cannot overflow the int. With no known
    // frames the index is 0.
    const int index = int(std::clamp(frame, 0.0, double(std::max(0, known - 1))));
    wanted = index;
    if (index < int(frames.size()))
        show(index);
    emit positionChanged(timeOf(index));
}
