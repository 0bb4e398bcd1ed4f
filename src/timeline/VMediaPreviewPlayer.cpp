/*
 * Plays a local video through a QMediaPlayer, whose decoded frames go to a video sink and from
 * there as images to the widget that paints them. Position and duration pass on unchanged as the
 * base class's signals, and the end of the media becomes finished. The backend is chosen through
 * an environment variable, so the choice has to come before the QMediaPlayer is made.
 */
#include "VMediaPreviewPlayer.h"

#include "VVideoFrameView.h"

#include <QCoreApplication>
#include <QDir>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace
{

constexpr char kBackendVariable[] = "QT_MEDIA_BACKEND";

// Goes by the plug-in's file name in the multimedia folder below each library path; nothing is
// loaded to find out.
bool ffmpegBackendInstalled()
{
    for (const QString& folder : QCoreApplication::libraryPaths())
        if (!QDir(folder + QStringLiteral("/multimedia"))
                 .entryList({QStringLiteral("*ffmpegmediaplugin*")}, QDir::Files)
                 .isEmpty())
            return true;
    return false;
}

QMediaPlayer* makePlayer(QObject* parent)
{
    // This runs inside the constructor's initialiser list, so the variable is set before the
    // QMediaPlayer exists.
    VMediaPreviewPlayer::preferFfmpegBackend();
    return new QMediaPlayer(parent);
}

} // namespace

void VMediaPreviewPlayer::preferFfmpegBackend()
{
    // A variable that is already set wins whatever its value, since its presence alone is tested.
    if (qEnvironmentVariableIsSet(kBackendVariable) || !ffmpegBackendInstalled())
        return;
    qputenv(kBackendVariable, "ffmpeg");
}

VMediaPreviewPlayer::VMediaPreviewPlayer(QWidget* parent)
    : VPreviewPlayer(parent), player(makePlayer(this)), sink(new QVideoSink(this)),
      view(new VVideoFrameView(parent))
{
    player->setVideoSink(sink);
    // The view is the connection's context object: once the widget is gone, no frame reaches the
    // lambda.
    connect(sink, &QVideoSink::videoFrameChanged, view, [this](const QVideoFrame& frame) {
        // An empty frame (the player stopping) keeps the last picture.
        if (frame.isValid())
            view->setFrame(frame.toImage());
    });
    connect(player, &QMediaPlayer::positionChanged, this, &VPreviewPlayer::positionChanged);
    connect(player, &QMediaPlayer::durationChanged, this, &VPreviewPlayer::durationChanged);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit finished();
    });
}

QWidget* VMediaPreviewPlayer::videoWidget()
{
    return view;
}

void VMediaPreviewPlayer::setSource(const QString& path)
{
    player->setSource(QUrl::fromLocalFile(path));
}

void VMediaPreviewPlayer::play()
{
    player->play();
}

void VMediaPreviewPlayer::pause()
{
    player->pause();
}

bool VMediaPreviewPlayer::isPlaying() const
{
    return player->playbackState() == QMediaPlayer::PlayingState;
}

void VMediaPreviewPlayer::setPosition(qint64 milliseconds)
{
    player->setPosition(milliseconds);
    // A stopped player shows nothing new: paused, it shows the frame at the position (the
    // video played to its end stops at its start).
    if (player->playbackState() == QMediaPlayer::StoppedState)
        player->pause();
}
