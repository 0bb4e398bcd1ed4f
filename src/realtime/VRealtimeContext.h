// State of the realtime view shared by its widgets.
#pragma once
#include <QObject>
#include <QString>

#include <cstdint>

class VContext;

// What a click into the realtime view does while a click mode is active.
enum RealtimeImageClickMode : int {
    ClickModeNone = 0,
    ClickModeHighlight = 5,
    ClickModeDiffuseHighlight = 6,
};

// A click into the realtime view: position in view pixels and the keyboard modifiers (Qt bits).
struct VRealtimeImageClickData {
    int32_t x = 0;
    int32_t y = 0;
    int modifiers = 0;
};

class VRealtimeContext : public QObject
{
    Q_OBJECT

  public:
    explicit VRealtimeContext(VContext* context);

    // Back to no click mode (a scene was opened or a model imported).
    void clearClickMode() { mode = ClickModeNone; }
    RealtimeImageClickMode clickMode() const { return mode; }
    void setClickMode(RealtimeImageClickMode clickMode) { mode = clickMode; }
    // Every new scene: the graphics effects go on to the render API while they are enabled.
    void new_scene();

  signals:
    void hideDoneControl();
    void showDoneControl(const QString& text);
    void doneControlClosed();
    void imageClicked(RealtimeImageClickMode mode, VRealtimeImageClickData& data);

  private:
    VContext* context;
    RealtimeImageClickMode mode = ClickModeNone;
};
