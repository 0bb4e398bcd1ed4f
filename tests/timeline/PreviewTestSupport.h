// The animation preview over test doubles: a render API that hands out a new float frame of its
// resolution on every request, a player that only records what it is told, an encoder script
// that records its call (arguments, folder and files) before it answers, and the fixture the
// preview tests share.
#pragma once
#include "RecordingApi.h"
#include "RenderCoreTestSupport.h"
#include "TimelineTestSupport.h"
#include "VConfigurationContext.h"
#include "VPreviewPlayer.h"
#include "VPreviewWindow.h"
#include "VScriptedPromptService.h"
#include "VTimelineContext.h"
#include "tvkRT_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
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

inline QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// img_0.jpg to img_<count - 1>.jpg, sorted as text.
inline QStringList frameNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("img_%1.jpg").arg(i);
    return sorted(names);
}

// A render context over `Api`, a configuration in frame mode and a timeline with one 1 s
// animation at 10 frames a second; the encoder is looked for in a program folder of the test's
// own, and the dialog plays through a recording player.
template <typename Base, typename Api> class PreviewTest : public RenderCoreTest<Base, Api>
{
  protected:
    void SetUp() override
    {
        RenderCoreTest<Base, Api>::SetUp();
        VContext* context = this->context;
        context->setConfiguration(&configuration);
        configuration.maxPreviewMode = 1;
        timeline = std::make_unique<VTimelineContext>(context);
        context->setTimeline(timeline.get());
        timeline->addAnimation(&spin.node);
        timeline->setFps(10.0);
        ASSERT_TRUE(programFolder.isValid() && records.isValid());
        context->setApplicationFolder(programFolder.path());
        VPreviewWindow::setPlayerFactory(
            [this](QWidget* parent) { return player = new RecordingPlayer(parent); });
    }
    void TearDown() override
    {
        window.reset();
        VPreviewWindow::setPlayerFactory({});
        timeline->clear();
        this->context->setTimeline(nullptr);
        timeline.reset();
        this->context->setConfiguration(nullptr);
        RenderCoreTest<Base, Api>::TearDown();
    }

    void useEncoder(const QString& then)
    {
        ASSERT_TRUE(writeEncoderScript(programFolder.path(), records.path(), then));
    }
    // Opens the dialog as the timeline window does and lets it render.
    void runPreview()
    {
        window = std::make_unique<VPreviewWindow>(nullptr);
        window->show();
        QCoreApplication::processEvents();
    }
    QStringList encoderLines(const QString& name) const { return recordedLines(records.path(), name); }

    VScriptedPromptService prompts;
    VPromptServiceGuard promptGuard{&prompts};
    VConfigurationContext configuration{5, QString()};
    std::unique_ptr<VTimelineContext> timeline;
    TimelineAnimation spin{1.0f};
    QTemporaryDir programFolder;
    QTemporaryDir records;
    std::unique_ptr<VPreviewWindow> window;
    RecordingPlayer* player = nullptr;
};
