// Writes pictures of the material editing widgets over tests/data/mat.bip, to look at them:
//   xvfb-run -a vistrel_material_editing_demo OUTPUT_FOLDER
// the parameter panel of a plastic material, the four map pages of its printed variant, and a
// colour page holding a wood texture with its own panel.
#include "VContext.h"
#include "VMaterialMapPage.h"
#include "VMaterialPropertiesWidget.h"
#include "VUndo.h"
#include "tvkMaterial_manager.h"

#include "render_api/tvkRT_drained_api.h"
#include "tvkRT_init_parm.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace
{

// These ids belong to mat.bip; another scene would need its own.
constexpr int kRedPlastic = 1;
constexpr int kPrinted = 4;

bool grab(QWidget* widget, const QString& path)
{
    // The width is fixed and the height follows the content, so a tall panel is pictured whole.
    widget->resize(360, widget->sizeHint().height());
    widget->show();
    // Lets the pending layout and show events run, so that the picture has the final arrangement.
    QApplication::processEvents();
    const bool saved = widget->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    widget->hide();
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the folder with its missing parents, and succeeds too when it already exists.
    if (!out.mkpath(QStringLiteral(".")))
        return 1;
    tvkRT_drained_api api;
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    // The order matters: the scene is loaded only if init succeeded.
    if (api.init(&parm) != 0 || api.load_scene(VISTREL_TEST_DATA "/mat.bip") != 0)
        return 1;
    VContext* context = VContext::instance();
    VUndo undo(context);
    // The API and the undo stack go into the context before the manager is created from it.
    context->setRealtimeApi(&api);
    context->setUndo(&undo);
    tvkMaterial_manager* materials = tvkMaterial_manager::create(context);
    bool ok = true;

    materials->edit_material(kRedPlastic, -1);
    {
        // The block ends the panel's life before the manager turns to another material.
        VMaterialPropertiesWidget panel(materials, materials->parameters, false, true);
        // grab() stands before "&& ok", so one failed picture does not stop the later ones but
        // still makes the exit code 1.
        ok = grab(&panel, out.filePath(QStringLiteral("panel_plastic.png"))) && ok;
    }
    materials->edit_material(kPrinted, -1);
    const char* const slotNames[] = {"colour", "specular", "bump", "opacity"};
    for (int slot = 0; slot < 4; ++slot) {
        materials->slot(slot)->enabled = true;
        // A slot without a picture gets one, so that no page is drawn empty.
        if (materials->slot(slot)->path.isEmpty())
            materials->slot(slot)->path = QStringLiteral("grid.png");
        // The last two arguments mark the bump page (slot 2) and the opacity page (slot 3), in the
        // order of slotNames.
        VMaterialMapPage page(materials->slot(slot), materials, -1, slot == 2, slot == 3);
        ok =
            grab(&page, out.filePath(QStringLiteral("map_%1.png").arg(QLatin1String(slotNames[slot])))) && ok;
    }
    {
        VMaterialMapPage page(&materials->color_map, materials, -1, false, false);
        page.setTexture(QStringLiteral("procedural:tvk_wood"), 0, 0, true, true);
        ok = grab(&page, out.filePath(QStringLiteral("map_colour_wood.png"))) && ok;
    }

    undo.clear();
    // The context is a shared instance that outlives these locals, so its pointers are cleared
    // before they go.
    context->setMaterialManager(nullptr);
    context->setRealtimeApi(nullptr);
    context->setUndo(nullptr);
    api.wait_for_commands();
    api.exit();
    return ok ? 0 : 1;
}
