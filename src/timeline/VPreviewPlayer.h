// What the animation preview needs of a video player: a widget that shows the video, a source,
// play, pause and seek, and word of the position, the length and the end of the video. The
// program plays through ffmpeg (VFfmpegPreviewPlayer); tests put in a player of their own
// and check the dialog's state without a decoder.
#pragma once
#include <QObject>
#include <QString>

class QWidget;

class VPreviewPlayer : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;

    virtual QWidget* videoWidget() = 0;
    virtual void setSource(const QString& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
    // Milliseconds from the start.
    virtual void setPosition(qint64 milliseconds) = 0;

  signals:
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);
    // The video played to its end.
    void finished();
};
