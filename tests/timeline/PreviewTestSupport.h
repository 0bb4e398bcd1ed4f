// The animation preview over test doubles: a render API that hands out a new float frame of its
// resolution on every request, a player that only records what it is told, and an encoder
// script that records its call (arguments, folder and files) before it answers.
#pragma once
#include "RecordingApi.h"
#include "VPreviewPlayer.h"
#include "tvkRT_settings.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class FrameSourceApi : public RecordingApi
{
  public:
    FrameSourceApi()
    {
        state.brightness = 1.0f;
        state.gamma = 2.2f;
    }
    // A new frame, each component `value`, on every request while `delivering`; onFrame hears
    // the count of frames handed out so far.
    const float* get_float_frame(bool) override
    {
        if (!delivering)
            return nullptr;
        ++handedOut;
        pixels.assign(size_t(resolution[0]) * size_t(resolution[1]) * 3, value);
        held = {resolution[0], resolution[1], 3, 1, handedOut};
        if (onFrame)
            onFrame(handedOut);
        return pixels.data();
    }
    tvkRT_frame_size held_frame_size() override { return held; }

    bool delivering = true;
    float value = 0.5f;
    int handedOut = 0;
    std::function<void(int)> onFrame;

  private:
    std::vector<float> pixels;
    tvkRT_frame_size held;
};

class RecordingPlayer : public VPreviewPlayer
{
  public:
    explicit RecordingPlayer(QWidget* parent) : VPreviewPlayer(parent), widget(new QWidget(parent)) {}
    QWidget* videoWidget() override { return widget; }
    void setSource(const QString& path) override { source = path; }
    void play() override { playing = true; }
    void pause() override { playing = false; }
    bool isPlaying() const override { return playing; }
    void setPosition(qint64 milliseconds) override { positions.push_back(milliseconds); }

    QWidget* widget;
    QString source;
    bool playing = false;
    std::vector<qint64> positions;
};

// An "ffmpeg" in `folder` that writes its arguments (one a line), its working folder and the
// file names there into `records`, then runs `then` (shell text; "$last" is its last argument).
inline bool writeEncoderScript(const QString& folder, const QString& records, const QString& then)
{
    QFile script(QDir(folder).filePath(QStringLiteral("ffmpeg")));
    if (!script.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("#!/bin/sh\n"
                                        "printf '%s\\n' \"$@\" > '%1/args.txt'\n"
                                        "pwd > '%1/folder.txt'\n"
                                        "ls > '%1/files.txt'\n"
                                        "for last; do :; done\n"
                                        "%2\n")
                             .arg(records, then);
    script.write(text.toUtf8());
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

inline QStringList recordedLines(const QString& records, const QString& name)
{
    QFile file(QDir(records).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
