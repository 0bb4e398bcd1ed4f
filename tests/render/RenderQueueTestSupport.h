// The queue page over a scratch queue folder and services the test answers: a record, turntable
// settings, a log, and a fake render program (a shell script) that does what the job scene's
// second line says: "ok" deletes the scene and ends with 0, "fail" ends with 3, "abort" dies of
// SIGABRT, "hang" waits until it is killed. Every start is recorded in "calls.txt".
#pragma once
#include "VPromptService.h"
#include "VRenderQueueServices.h"
#include "VScriptedPromptService.h"
#include "VVRSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

// The answers the fake services give and the calls they record, kept apart from the fake so that a
// test can change an answer or read a recording after the services have been handed over. The
// fixture owns it, writes the fake render script and the job scenes beside it, and reads the
// starts back with calls().
struct QueueServicesState {
    QString folder;
    QString program;
    VRender_parm record = [] {
        VRender_parm r;
        r.width = 800;
        r.height = 600;
        return r;
    }();
    VVRSettings turntable;
    VVRFtpSettings ftp;
    QStringList textures;
    bool paused = false;
    QList<bool> pauseCalls;
    QStringList log;
    bool installed = false;
    QList<std::pair<QString, VVRFtpSettings>> deployed;
    // Returned as it stands by deployTurntable, so a test that sets nothing gets the empty
    // optional.
    std::optional<bool> deployAnswer;
    // Keyed by the exact scene string the caller passes; another spelling of the same path finds
    // nothing.
    std::map<QString, VVRSettings> jobTurntables;
};

class FakeQueueServices : public VRenderQueueServices
{
  public:
    // Keeps a reference, not a copy, so the state must outlive the services.
    explicit FakeQueueServices(QueueServicesState& state) : state(state) {}

    QString queueFolder() const override { return state.folder; }
    VRender_parm currentRecord() const override { return state.record; }
    void currentTurntableSettings(VVRSettings& settings) const override { settings = state.turntable; }
    QStringList currentTextureFiles() const override { return state.textures; }
    VVRFtpSettings configuredFtp() const override { return state.ftp; }
    bool readJobTurntableSettings(const QString& scene, VVRSettings& settings) const override
    {
        const auto found = state.jobTurntables.find(scene);
        // A scene without an entry leaves the caller's settings untouched.
        if (found == state.jobTurntables.end())
            return false;
        settings = found->second;
        return true;
    }
    std::optional<bool> deployTurntable(const VVRSettings& settings, const VVRFtpSettings& target) override
    {
        state.deployed.append({settings.name, target});
        return state.deployAnswer;
    }
    bool renderPaused() const override { return state.paused; }
    void setRenderPaused(bool paused) override
    {
        state.paused = paused;
        // Recorded even when the value does not change, so repeated calls can be counted.
        state.pauseCalls.append(paused);
    }
    void log(const QString& text, int level) override
    {
        // The level comes first, so a text "done" at level 1 is stored as "1:done".
        state.log.append(QString::number(level) + ":" + text);
    }
    VPixmapCache* pixmapCache() const override { return nullptr; }
    QString renderProgram() const override { return state.program; }
    bool queueProgramInstalled() const override { return state.installed; }

  private:
    QueueServicesState& state;
};

class RenderQueueTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        ASSERT_TRUE(QDir(scratch.path()).mkpath("queue"));
        state.folder = scratch.filePath("queue");
        state.program = scratch.filePath("fake-render");
        QFile script(state.program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The loop leaves the last argument in scene, so the scene must come last on the command
        // line. Any other second line, or a scene that cannot be read, ends with 9. exec puts
        // sleep in the shell's own process, so killing the child leaves no sleeper behind.
        script.write("#!/bin/sh\n"
                     "echo \"$*\" >> \"$(dirname \"$0\")/calls.txt\"\n"
                     "for argument; do scene=$argument; done\n"
                     "case \"$(sed -n 2p \"$scene\")\" in\n"
                     "ok) rm -f \"$scene\"; exit 0 ;;\n"
                     "fail) exit 3 ;;\n"
                     "abort) kill -ABRT $$ ;;\n"
                     "hang) exec sleep 600 ;;\n"
                     "esac\n"
                     "exit 9\n");
        // Closed before it is run: Linux refuses to execute a file that is still open for writing.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // A job scene in the queue folder whose second line tells the fake child what to do.
    QString jobScene(const QString& name, const QByteArray& behaviour = "ok", const QString& folder = {})
    {
        // An empty folder means the queue folder.
        const QString path = QDir(folder.isEmpty() ? state.folder : folder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("//---tarvik:tsk:7---\n" + behaviour + "\n");
        return path;
    }

    QString queuePath(const char* name) const
    {
        return QDir(state.folder).filePath(QString::fromLatin1(name));
    }

    // A missing file and an empty one both give an empty array.
    QByteArray readFile(const QString& path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeFile(const QString& path, const QByteArray& data) const
    {
        QFile file(path);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QStringList calls() const
    {
        // One entry for each start with its arguments joined by spaces, and an empty list before
        // the first start.
        return QString::fromUtf8(readFile(scratch.filePath("calls.txt"))).split('\n', Qt::SkipEmptyParts);
    }

    // Each call makes a new fake over the same state.
    std::unique_ptr<VRenderQueueServices> services() { return std::make_unique<FakeQueueServices>(state); }

    QTemporaryDir scratch;
    QueueServicesState state;
    VScriptedPromptService prompts;
    // Declared after prompts, so it is destroyed before the service it points to.
    VPromptServiceGuard promptGuard{&prompts};
};
