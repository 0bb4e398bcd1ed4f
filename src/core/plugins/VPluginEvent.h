// A notification sent to a plug-in through VPluginInterface::handleEvent. Not a Qt event:
// the event and what data points to are valid only during the call.
#pragma once
#include <cstdint>

struct VPluginEvent {
    enum Kind : int32_t {
        SelectedFiles = 0, // data: QStringList of file paths
        SceneSaved = 1,    // data: QString, the path of the scene file just saved
        PackageSaved = 2,  // data: QStringList, the package path, then the scene path
    };

    VPluginEvent(int32_t eventKind, void* eventData) : kind(eventKind), data(eventData) {}
    virtual ~VPluginEvent() = default;

    int32_t kind;
    void* data;
};
