// The render dialog over a real render context whose render API records the jobs it is handed
// (background and queue jobs; the render in this process is left to the end-to-end tests), a
// configuration with its folders in a scratch folder, a timeline, and a recording stand-in of
// the turntable feature's steps.
#pragma once
#include "ContextTestSupport.h"
#include "RecordingApi.h"
#include "RenderCoreTestSupport.h"
#include "VConfigurationContext.h"
#include "VPromptService.h"
#include "VRender_parm.h"
#include "VScriptedPromptService.h"
#include "VTimelineContext.h"
#include "VTurntableServices.h"

#include <QDir>
#include <QLineEdit>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// Background and queue jobs are recorded, never run.
class JobRecordingApi : public RecordingApi
{
  public:
    // The job is copied before onJob runs, so a callback already finds it as the last entry in
    // jobs, and later changes to the caller's parameters do not alter the recorded copy.
    bool render_image(VRender_parm* parm) override
    {
        jobs.push_back(*parm);
        if (onJob)
            onJob(*parm);
        // Setting jobResult to false lets a test play a failed job; the job is still recorded.
        return jobResult;
    }
    bool is_busy() override { return false; }

    std::vector<VRender_parm> jobs;
    std::function<void(const VRender_parm&)> onJob;
    bool jobResult = true;
};

// The turntable steps, recorded; the work folder is made in `root`.
class RecordingTurntable : public VTurntableServices
{
  public:
    // The call is logged before the result is decided, so a failed attempt shows up in calls too.
    // On that early return folder is left as the caller passed it.
    bool createWorkFolder(const VVRSettings&, QString& folder) override
    {
        calls << QStringLiteral("createWorkFolder");
        if (!workFolderResult)
            return false;
        // A test has to set root before this step runs, because the path is root with the fixed
        // folder name appended.
        folder = root + QStringLiteral("/_temp_VistrelVR_0");
        return QDir().mkpath(folder);
    }
    void removeWorkFolder(const QString& folder) override
    {
        // Only the request is logged; the folder made by createWorkFolder stays on disk.
        calls << QStringLiteral("removeWorkFolder ") + folder;
    }
    bool setupRenderJob(const VVRSettings&, VRender_parm& job, const QString* folder) override
    {
        calls << QStringLiteral("setupRenderJob ") + (folder ? *folder : QStringLiteral("<none>"));
        job.output_type = jobOutputType;
        return true;
    }
    bool setupAnimationRenderJob(VVRSettings&, VRender_parm& job) override
    {
        calls << QStringLiteral("setupAnimationRenderJob");
        job.animation_rendering = true;
        job.video_output = true;
        return true;
    }
    bool createOutput(VVRSettings&, const QString& framesFolder, bool&) override
    {
        calls << QStringLiteral("createOutput ") + framesFolder;
        return outputResult;
    }
    void deleteOutput(const VVRSettings&) override { calls << QStringLiteral("deleteOutput"); }
    // The log entry holds the frames folder and the image extension, separated by a space. The
    // result is outputResult, shared with createOutput, so one switch fails both.
    bool writeWebPage(const VVRSettings& settings, const QString& framesFolder, bool, float, float,
                      bool&) override
    {
        calls << QStringLiteral("writeWebPage ") + framesFolder + QLatin1Char(' ') + settings.imageExtension;
        return outputResult;
    }
    void showIBooksNotice(VVRSettings&, QWidget*) override { calls << QStringLiteral("showIBooksNotice"); }
    std::optional<bool> deployAttended(const VVRSettings&, QWidget*) override
    {
        calls << QStringLiteral("deployAttended");
        return true;
    }

    QString root;
    // Entries are in call order, each the step's name, followed by its arguments where the step
    // logs them.
    QStringList calls;
    bool workFolderResult = true;
    bool outputResult = true;
    int jobOutputType = VRENDER_JPEG;
};

// Each test gets the context wired to a configuration, a timeline and scripted prompts. Turntable
// steps are not installed here; a test that needs them installs its own.
class RenderDialogTest : public RenderCoreTest<ContextTest, JobRecordingApi>
{
  protected:
    void SetUp() override
    {
        RenderCoreTest::SetUp();
        context->setConfiguration(&configuration);
        timeline = std::make_unique<VTimelineContext>(context);
        context->setTimeline(timeline.get());
        configuration.screenshotFolder = scratch.filePath(QStringLiteral("Renderings"));
        configuration.sceneFolder = scratch.filePath(QStringLiteral("Scenes"));
        // Only the scene folder is created; the screenshot folder is just a path at this point.
        QDir().mkpath(configuration.sceneFolder);
        record = render->renderOutput();
        ASSERT_NE(record, nullptr);
        VPromptService::install(&prompts);
    }
    // Everything installed globally or set on the context points to members of this fixture, so it
    // is detached before those members go. The base class is torn down last because the context is
    // still used here.
    void TearDown() override
    {
        VPromptService::install(nullptr);
        VTurntableServices::install(nullptr);
        context->setTimeline(nullptr);
        timeline.reset();
        context->setConfiguration(nullptr);
        RenderCoreTest::TearDown();
    }

    // setText neither emits editingFinished nor consults the field's validator, so the signal is
    // emitted by hand. Tests of refused input must send key presses instead.
    static void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setText(text);
        emit edit->editingFinished();
    }

    VConfigurationContext configuration{5, QString()};
    std::unique_ptr<VTimelineContext> timeline;
    VScriptedPromptService prompts;
    // Taken from the render context in SetUp and not owned here; it is the record the pages are
    // checked against.
    VRender_parm* record = nullptr;
};
