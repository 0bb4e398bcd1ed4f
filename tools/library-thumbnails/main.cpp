// vistrel-library-thumbnails: the material library's own thumbnail renders, without a window.
// Every material file under FOLDER is loaded into a material-preview render API, its 128 x 128
// thumbnail rendered on PREVIEW_SCENE and stored back into the file. A file that holds no single
// loadable material, or whose thumbnail did not render, fails the run.
#include "VLibraryFolder.h"
#include "VistrelVersion.h"
#include "VMaterialLibrary.h"
#include "VMaterialLibraryItem.h"
#include "render_api/tvkRT_local_api.h"
#include "runtime/tvk_messages.h"
#include "tvkRT_init_parm.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace
{

// The engine's progress notes stay quiet; warnings and errors go to standard error.
class QuietMessages : public tvkMessages
{
  public:
    void info(const char*) override {}
    void note(const char*) override {}
    void print(const char*) override {}
    void warning(const char* text) override { std::fputs(text, stderr); }
    void important(const char* text) override { std::fputs(text, stderr); }
    void error(const char* text) override { std::fputs(text, stderr); }
    void critical(const char* text) override { std::fputs(text, stderr); }
    void flush() override { std::fflush(stderr); }
};

int renderThumbnails(tvkRT_local_api& api, const QString& previewScene, const QString& folderPath)
{
    const QList<VLibraryFolder*> folders{
        new VLibraryFolder(QDir::toNativeSeparators(folderPath), false, false, false)};
    VMaterialLibrary library(folders, QStringLiteral("*.mtl"));
    library.setApiSources([&api] { return static_cast<tvkRT_api*>(&api); }, [] { return nullptr; });
    library.setPreviewScene(previewScene);
    library.loadFolder(QStringLiteral("*.mtl"), nullptr);
    const VLibraryItemList items = library.items();
    library.updateItems(items, true, false);

    int failures = 0;
    for (VAbstractLibraryItem* entry : items) {
        const auto* item = qobject_cast<VMaterialLibraryItem*>(entry);
        if (!item || !item->material || !item->image() || item->iconData.isEmpty()) {
            std::fprintf(stderr, "No thumbnail for %s\n", qPrintable(entry->filePath()));
            ++failures;
        }
    }
    std::printf("%lld material thumbnails rendered\n", static_cast<long long>(items.size()) - failures);
    qDeleteAll(folders);
    return failures == 0 && !items.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() != 2) {
        std::fputs("Usage: vistrel-library-thumbnails PREVIEW_SCENE FOLDER\n", stderr);
        return 2;
    }
    const QString previewScene = QFileInfo(arguments[0]).absoluteFilePath();
    QuietMessages messages;
    tvk_register_messages_class(&messages);
    tvkRT_local_api api;
    // The files carry the program's own version in their header, as the program writes them.
    api.set_version(kVistrelVersionMajor, kVistrelVersionMinor, kVistrelVersionBuild);
    tvkRT_init_parm parm;
    // Home is this program's folder, as for the program itself: the preview scene's environment
    // ("startup.hdr") lies there.
    parm.locator_path = argv[0];
    parm.fallback_home = ".";
    // A build step beside others: a few threads, not the whole machine.
    parm.thread_count = 2;
    const QByteArray scene = previewScene.toUtf8();
    if (api.init(&parm) != 0 || api.load_scene(scene.constData()) != 0 || api.setup_scene(true) != 0) {
        std::fprintf(stderr, "The render API did not start on \"%s\"\n", scene.constData());
        return 1;
    }
    const int result = renderThumbnails(api, previewScene, arguments[1]);
    api.exit();
    tvk_register_messages_class(nullptr);
    return result;
}
