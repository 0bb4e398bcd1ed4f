// The interface a plug-in library's "createPlugin" returns. Plug-ins are compiled against this
// declaration: the virtual operations are declared in their contract order after QObject's,
// and none may be added, removed or moved.
#pragma once
#include <QObject>
#include <QString>

#include <cstdint>

struct VPluginEvent;

class VPluginInterface : public QObject
{
    Q_OBJECT

  public:
    // Keys of setValue: what the host tells the plug-in. The value points to host data valid
    // only during the call, except for the keys that pass an object pointer itself.
    enum SetKey : int32_t {
        SetLanguage = 2,                // QString: the user-interface language code
        SetSettings = 3,                // QByteArray: the stored settings blob
        SetEnvironmentGamma = 256,      // float
        SetEnvironmentBrightness = 257, // float
        SetImageGamma = 258,            // float
        SetImageBrightness = 259,       // float
        SetEnvironmentPath = 260,       // QString: the current environment image
        SetLoadedEnvironmentPath = 261, // QString: an environment image the user just loaded
        SetParentWindow = 265,          // QWidget* itself
        SetHighlightWithCtrl = 272,     // three floats: a highlight direction, Ctrl held
        SetHighlight = 273,             // three floats: a highlight direction
        SetBackingScaleFactor = 274,    // float
        SetRenderApi = 275,             // tvkRT_api* itself
    };

    // Keys of getValue: what the plug-in hands out. For all but GetSettings, out is a cell for
    // one pointer that the plug-in always writes, null when it has nothing to offer.
    enum GetKey : int32_t {
        GetSettings = 3,        // out: QByteArray* the plug-in assigns its settings blob to
        GetSettingsDialog = 5,  // QDialog*, run modally and deleted by the caller
        GetProgramMenuItem = 6, // VPluginMenuItem*
        GetLibraryMenuItem = 7, // VPluginMenuItem*
        GetCameraProxy = 8,     // VPluginCameraProxy*
        GetUriImporter = 9,     // VPluginUriImporter*
    };

    virtual QString id() = 0;
    virtual QString name() = 0;
    virtual QString description() = 0;
    // Whether the plug-in is ready; callable any number of times.
    virtual bool initialize() = 0;
    virtual int32_t type() = 0;
    virtual uint32_t capabilities() = 0;
    virtual uint32_t flags() = 0;
    virtual void setValue(int32_t key, void* value) = 0;
    virtual void getValue(int32_t key, void* out) = 0;
    virtual void setup() = 0;
    // Called before the host deletes the object.
    virtual void unload() = 0;
    virtual void openWindow() = 0;
    virtual void closeWindow() = 0;
    // Auto-load plug-ins only.
    virtual void disable() = 0;
    virtual void enable() = 0;
    // Synchronous: the event is valid only during the call.
    virtual void handleEvent(VPluginEvent* event) = 0;

    // The object the plug-in hands out for a pointer key, null when none. The cell is cleared
    // before the call, so a plug-in that leaves it untouched yields null, never stale memory.
    template <typename T> T* askObject(int32_t key)
    {
        void* cell = nullptr;
        getValue(key, &cell);
        return static_cast<T*>(cell);
    }

  signals:
    void windowClosed();
};
