// The "Presets" menu of the output pages: fixed widths whose heights follow the realtime
// view's aspect ratio.
#pragma once
#include <QMenu>

#include <vector>

class QAction;
class VRenderContext;

class VRenderPresetMenu
{
  public:
    struct Preset {
        QAction* action;
        int width;
        int height;
    };

    // The menu with one entry per row of the preset table, texts "%d x %d".
    VRenderPresetMenu();

    QMenu* menu() { return &presetMenu; }
    const std::vector<Preset>& presets() const { return list; }
    // Every preset keeps its width and takes the height qRound(width / aspect).
    void followAspect(double aspect);
    // The preset of a triggered action; null for an action not in the list.
    const Preset* find(const QAction* action) const;

  private:
    QMenu presetMenu;
    std::vector<Preset> list;
};

// The realtime view's width / height, or `previous` while the view has no height.
double realtimeAspect(const VRenderContext* render, double previous);
