/*
 * Fills a menu from a table of sizes and keeps a parallel list that ties each action to its width
 * and height. followAspect() rewrites heights and texts in place, usually with the ratio from
 * realtimeAspect(), and find() turns a triggered action back into its size.
 */
#include "VRenderPresetMenu.h"

#include "VRenderContext.h"

#include <QAction>

namespace
{

struct PresetRow {
    int width;
    int height;
};

// Read up to the first width below 1.
constexpr PresetRow kPresetTable[] = {{1920, 1080}, {1600, 1200}, {1280, 1024}, {1024, 768},
                                      {800, 600},   {640, 480},   {-1, -1}};

QString presetText(int width, int height)
{
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

} // namespace

VRenderPresetMenu::VRenderPresetMenu()
{
    for (const PresetRow& row : kPresetTable) {
        if (row.width < 1)
            break;
        // The menu owns the action; the list only points to it.
        QAction* action = presetMenu.addAction(presetText(row.width, row.height));
        list.push_back({action, row.width, row.height});
    }
}

void VRenderPresetMenu::followAspect(double aspect)
{
    for (Preset& preset : list) {
        // Computed from the fixed width, so repeated calls do not pile up rounding: 1280 at aspect
        // 1.5 gives 853. The aspect must not be zero.
        preset.height = qRound(preset.width / aspect);
        preset.action->setText(presetText(preset.width, preset.height));
    }
}

const VRenderPresetMenu::Preset* VRenderPresetMenu::find(const QAction* action) const
{
    for (const Preset& preset : list)
        if (preset.action == action)
            return &preset;
    return nullptr;
}

double realtimeAspect(const VRenderContext* render, double previous)
{
    if (!render || render->realtimeWidth() <= 0 || render->realtimeHeight() <= 0)
        return previous;
    // The casts avoid integer division, which would make 1920 / 1080 equal 1.
    return double(render->realtimeWidth()) / double(render->realtimeHeight());
}
