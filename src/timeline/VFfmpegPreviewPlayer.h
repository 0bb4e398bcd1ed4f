// The animation preview's player: the video encoder (ffmpeg) decodes the preview's video into
// frames held in memory, a timer steps through them at the video's frame rate and a plain widget
// paints them (VVideoFrameView). Each frame is shown for at least its time: on a busy machine the
// video plays more slowly instead of jumping to its end, and it never shows a picture that is not
// one of its frames. ffprobe, beside the decoder or on the search path, tells the frame rate and
// the frame count; without it the rate the window names is used.
#pragma once
#include "VPreviewPlayer.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

class QProcess;
class QTimer;
class VVideoFrameView;

class VFfmpegPreviewPlayer : public VPreviewPlayer
{
    Q_OBJECT

  public:
    // The video widget is made with parent as its parent. decoder is the ffmpeg program (empty:
    // nothing plays); fallbackFps the frame rate when ffprobe cannot tell it.
    VFfmpegPreviewPlayer(QWidget* parent, const QString& decoder, double fallbackFps);
    ~VFfmpegPreviewPlayer() override;

    QWidget* videoWidget() override;
    void setSource(const QString& path) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    void setPosition(qint64 milliseconds) override;

    // Decoded frames above this many bytes in all are not kept: the video plays up to there.
    static constexpr qint64 kMaxDecodedBytes = qint64(1) << 30;

  private:
    void stopProcesses();
    void startProbe();
    void onProbeFinished();
    void startDecoder();
    void takeDecodedBytes();
    bool takeOneFrame();
    void onDecoderFinished();
    void step();
    void show(int index);
    qint64 timeOf(int index) const;
    void announceDuration();

    QString decoderProgram;
    double fps;
    VVideoFrameView* view;
    QTimer* ticker;
    QProcess* prober = nullptr;
    QProcess* decoder = nullptr;
    QString source;
    QByteArray pending;
    std::vector<QImage> frames;
    qint64 keptBytes = 0;
    int probedFrames = 0;
    bool decodingDone = false;
    bool playing = false;
    // The frame shown, -1 before the first; the frame a seek asked for before it was decoded.
    int current = -1;
    int wanted = 0;
    // A seek made while the probe still reads the frame rate, in milliseconds; -1: none.
    qint64 seekAfterProbe = -1;
};
