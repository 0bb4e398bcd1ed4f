// The animation preview's player over Qt Multimedia: a QMediaPlayer decoding into a video sink
// whose frames a plain widget paints (VVideoFrameView).
#pragma once
#include "VPreviewPlayer.h"

class QMediaPlayer;
class QVideoSink;
class VVideoFrameView;

class VMediaPreviewPlayer : public VPreviewPlayer
{
    Q_OBJECT

  public:
    // The video widget is made with parent as its parent.
    explicit VMediaPreviewPlayer(QWidget* parent);

    QWidget* videoWidget() override;
    void setSource(const QString& path) override;
    void play() override;
    void pause() override;
    bool isPlaying() const override;
    void setPosition(qint64 milliseconds) override;

    // Makes Qt Multimedia use its ffmpeg backend when the user has chosen none and the plug-in
    // is installed: the GStreamer backend, the default here, shows the first picture of the
    // preview's AVI and never plays on. Takes effect before the first player of the process.
    static void preferFfmpegBackend();

  private:
    QMediaPlayer* player;
    QVideoSink* sink;
    VVideoFrameView* view;
};
