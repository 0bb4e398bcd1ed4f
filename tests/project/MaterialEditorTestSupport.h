// The material editor's tests over tests/data/mat.bip with the real render API: a preview
// that paints a known colour in place of rendering spheres, an undo stack, a configuration,
// scripted prompts, and the main material manager.
#pragma once
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VProjectMaterialModel.h"
#include "VRealtimeContext.h"
#include "VScriptedPromptService.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "render_api/tvkRT_drained_api.h"
#include "runtime/tvk_messages.h"
#include "tvkRT_init_parm.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Only the preview calls are replaced; loading and editing still run through the real API.
class PaintedPreviewApi : public tvkRT_drained_api
{
  public:
    // Begin and end report success without doing anything, so a thumbnail batch goes on to the
    // painting below.
    bool begin_material_preview(int) override { return true; }
    bool end_material_preview() override { return true; }
    bool render_material_preview(tvkMaterial*, int width, int height, unsigned char* rgba) override
    {
        // A left half of red and a right half of blue, opaque.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Four bytes per pixel and no padding between rows: at width 128 the pixel (10,
                // 64) starts at byte (64 * 128 + 10) * 4 = 32808.
                unsigned char* pixel = rgba + (y * width + x) * 4;
                // At width 128 columns 0 to 63 are red and 64 to 127 blue; with an odd width the
                // middle column is blue.
                pixel[0] = x < width / 2 ? 255 : 0;
                pixel[1] = 0;
                pixel[2] = x < width / 2 ? 0 : 255;
                pixel[3] = 255;
            }
        return true;
    }
};

// Takes over the engine's messages while it lives and then puts the previous handler back, so
// nested instances must end in reverse order. Warnings are kept, the rest is dropped.
class QuietEngineLog : public tvkMessages
{
  public:
    QuietEngineLog() : previous(tvk_register_messages_class(this)) {}
    ~QuietEngineLog() override { tvk_register_messages_class(previous); }
    void info(const char*) override {}
    void warning(const char* text) override { warnings.emplace_back(text); }
    void critical(const char*) override {}
    void error(const char*) override {}
    // Declared before previous, so the list is already constructed when the constructor registers
    // this object.
    std::vector<std::string> warnings;

  private:
    tvkMessages* previous;
};

class MaterialEditorTest : public testing::Test
{
  protected:
    static constexpr int kRedPlastic = 1; // tvk_plastic
    static constexpr int kLacquer = 2;    // tvk_advanced
    static constexpr int kSticker = 3;    // tvk_plastic, worn by the cube
    static constexpr int kPart1 = 5001;
    static constexpr int kCube = 5005;

    void SetUp() override
    {
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        // A failed ASSERT here skips the test body, but TearDown still runs, with materials and
        // model still null.
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/mat.bip"), 0);
        context->setRealtimeApi(&api);
        context->setUndo(&undo);
        context->setRealtime(&realtime);
        context->setConfiguration(&configuration);
        context->setSceneManager(&scene);
        scene.set_render_api(&api);
        scene.rebuild_tree();
        // The manager and the model are built from the context, so everything above has to be
        // registered first.
        materials = tvkMaterial_manager::create(context);
        model = std::make_unique<VProjectMaterialModel>(context);
    }
    void TearDown() override
    {
        // The model goes first, while all it was built on still exists, and the undo stack is
        // emptied before the API leaves the context. The context outlives the fixture, so none of
        // its pointers may stay behind for the next test.
        model.reset();
        undo.clear();
        context->setMaterialManager(nullptr);
        context->setSceneManager(nullptr);
        context->setConfiguration(nullptr);
        context->setRealtime(nullptr);
        context->setRealtimeApi(nullptr);
        context->setUndo(nullptr);
        api.wait_for_commands();
        api.exit();
    }
    // Lets the posted events and the thumbnail batches run to their end.
    void settle()
    {
        for (;;) {
            QCoreApplication::processEvents();
            // Checked after the events have run, since they may have started a batch. While one is
            // active, the loop sleeps until the next event instead of spinning.
            if (!model->isRendering() && model->pendingThumbnails().isEmpty())
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QCoreApplication::processEvents();
    }
    int materialSteps() const
    {
        int steps = 0;
        // Counts only elements of type 11, so other kinds of undo elements do not disturb the
        // expected numbers.
        for (int i = 0; i < undo.count(); ++i)
            steps += undo.element(i)->type == 11 ? 1 : 0;
        return steps;
    }
    static void typeInto(QWidget* editor, const QString& text)
    {
        auto* field = editor->findChild<QLineEdit*>();
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_NE(field, nullptr);
        field->setText(text);
        emit field->editingFinished();
    }

    // Members are destroyed in reverse order, so the log covers the API's whole life, and
    // promptGuard goes before the prompts it points to.
    QuietEngineLog log;
    PaintedPreviewApi api;
    VContext* context = VContext::instance();
    VUndo undo{context};
    VRealtimeContext realtime{context};
    VConfigurationContext configuration{5, QString()};
    tvkScene_manager scene{context};
    tvkMaterial_manager* materials = nullptr;
    std::unique_ptr<VProjectMaterialModel> model;
    VScriptedPromptService prompts;
    VPromptServiceGuard promptGuard{&prompts};
};
