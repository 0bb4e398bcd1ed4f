// What an import needs of the application core, which implements it: the realtime view's
// render API, camera activation and fitting, and the active scene set's engine group.
#pragma once

class tvkRT_api;
class tvkGroup;

class VImportHost
{
  public:
    virtual ~VImportHost() = default;
    // The render API of the realtime view (null while there is none).
    virtual tvkRT_api* importApi() = 0;
    // Makes the named camera the active one.
    virtual void activateCamera(const char* name) = 0;
    // Moves the active camera so that it looks at the box.
    virtual void fitCameraToBox(const double min[3], const double max[3]) = 0;
    // The engine group of the active scene set; null when no scene set is active.
    virtual tvkGroup* activeSceneSetGroup() = 0;
};
