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

  private:
    QMediaPlayer* player;
    QVideoSink* sink;
    VVideoFrameView* view;
};
