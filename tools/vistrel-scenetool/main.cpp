// vistrel-scenetool: the scene model without a window. Loads a scene through the render API,
// rebuilds the node tree and runs the operations given after the scene, printing VNode::dump
// lines, the statistics, the selection and the undo top text after each.
#include "SceneToolScript.h"

#include "VCameraContext.h"
#include "VContext.h"
#include "VistrelVersion.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "render_api/tvkRT_drained_api.h"
#include "tvkRT_init_parm.h"
#include "runtime/tvk_messages.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace
{

// Information messages (the dump) go to standard output, everything else to standard error.
class ToolMessages : public tvkMessages
{
  public:
    void info(const char* text) override { std::fputs(text, stdout); }
    void note(const char* text) override { std::fputs(text, stderr); }
    void warning(const char* text) override { std::fputs(text, stderr); }
    void important(const char* text) override { std::fputs(text, stderr); }
    void error(const char* text) override { std::fputs(text, stderr); }
    void critical(const char* text) override { std::fputs(text, stderr); }
    void print(const char* text) override { std::fputs(text, stderr); }
    void flush() override { std::fflush(stdout); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fputs(SceneToolScript::usage(), stderr);
        return 2;
    }
    // No render thread runs here: edits are applied when the tool waits for the queue.
    auto api = std::make_unique<tvkRT_drained_api>();
    api->set_version(kVistrelVersionMajor, kVistrelVersionMinor, kVistrelVersionBuild);
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    if (api->init(&parm) != 0) {
        std::fputs("The render API did not start\n", stderr);
        return 1;
    }
    const QByteArray scene = arguments.first().toLocal8Bit();
    if (api->load_scene(scene.constData()) != 0) {
        std::fprintf(stderr, "Cannot load \"%s\"\n", scene.constData());
        api->exit();
        return 1;
    }

    // From here on the engine's information messages are the tool's output.
    ToolMessages messages;
    tvk_register_messages_class(&messages);

    VContext* context = VContext::instance();
    VUndo undo(context);
    VSelection selection(context);
    tvkScene_manager manager(context);
    VCameraContext camera(context);
    context->setCamera(&camera);
    context->setRealtimeApi(api.get());
    context->setUndo(&undo);
    context->setSelection(&selection);
    context->setSceneManager(&manager);
    manager.set_render_api(api.get());
    tvkMaterial_manager::create(context);
    manager.rebuild_tree();

    SceneToolScript script(context, stdout);
    QStringList operations = arguments.mid(1);
    if (operations.isEmpty())
        operations << QStringLiteral("dump");
    const bool ok = script.run(operations);

    selection.clear(false);
    manager.clear_nodes();
    undo.clear();
    context->setMaterialManager(nullptr);
    context->setRealtimeApi(nullptr);
    context->setUndo(nullptr);
    context->setSelection(nullptr);
    context->setSceneManager(nullptr);
    context->setCamera(nullptr);
    api->wait_for_commands(); // releases queued by the last steps
    api->exit();
    tvk_register_messages_class(nullptr);
    return ok ? 0 : 1;
}
