#include "VMediaPreviewPlayer.h"

#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

VMediaPreviewPlayer::VMediaPreviewPlayer(QWidget* parent)
    : VPreviewPlayer(parent), player(new QMediaPlayer(this)), video(new QVideoWidget(parent))
{
    player->setVideoOutput(video);
    connect(player, &QMediaPlayer::positionChanged, this, &VPreviewPlayer::positionChanged);
    connect(player, &QMediaPlayer::durationChanged, this, &VPreviewPlayer::durationChanged);
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit finished();
    });
}

QWidget* VMediaPreviewPlayer::videoWidget()
{
    return video;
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
}
