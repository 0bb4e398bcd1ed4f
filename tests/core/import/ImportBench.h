// A real render API over a scene of the test's own, and an import manager working on it
// synchronously (the import thread's work run on the test's thread).
#pragma once
#include "VImportHost.h"
#include "VImport_parm.h"
#include "tvkImport_manager.h"
#include "tvkRT_api.h"

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class ImportBenchHost : public VImportHost
{
  public:
    tvkRT_api* api = nullptr;
    tvkGroup* sceneSet = nullptr;
    std::vector<std::string> activated;
    int fits = 0;
    double fitMin[3] = {}, fitMax[3] = {};

    // The import session's steps on the core, in the order they came; the camera fit with the
    // thread it came on (the one that made the host stands for the GUI thread).
    std::vector<std::string> events;
    std::thread::id guiThread = std::this_thread::get_id();
    // What a CAD link transfer does (the application imports it through its session).
    std::function<bool()> liveLink;
    // Runs as the session fits the camera.
    std::function<void()> onFit;

    tvkRT_api* importApi() override { return api; }
    void activateCamera(const char* name) override { activated.emplace_back(name ? name : ""); }
    void fitCameraToBox(const double min[3], const double max[3]) override;
    tvkGroup* activeSceneSetGroup() override { return sceneSet; }
    bool liveLinkImport() override { return liveLink && liveLink(); }
    void setImportRunning(bool on) override { events.emplace_back(on ? "running" : "not running"); }
    // Runs as the session clears the core for a started import (before it waits for the thread).
    std::function<void()> onClearForImport;
    void clearForImport(bool newScene) override
    {
        events.emplace_back(newScene ? "clear selection and timeline" : "clear timeline");
        if (onClearForImport)
            onClearForImport();
    }
    void rebuildSceneTree() override { events.emplace_back("rebuild tree"); }
};

class ImportBench
{
  public:
    ImportBench();
    ~ImportBench();

    // Writes a scene file of the given body (after the scene-file header) into the bench's folder.
    std::string write(const std::string& name, const std::string& body) const;
    // Starts the API on a scene of that body; `withRenderThread`: with its realtime render
    // thread running (on a small frame), as in the application, rather than in direct mode.
    void load(const std::string& body, bool withRenderThread = false);
    // Runs the import thread's work for the record on this thread; false when an error was set.
    bool import(VImport_parm& parm, const std::string& path);
    // The same for a model file whose importer program wrote body: the run reads it as a stream.
    bool importOutput(VImport_parm& parm, const std::string& modelName, const std::string& body);

    tvkScene* scene() const;
    // World box of the scene's geometry.
    void sceneBox(double min[3], double max[3]) const;

    std::filesystem::path folder;
    tvkRT_api* api = nullptr;
    ImportBenchHost host;
    tvkImport_manager manager{&host};
    std::string file;
    bool rendering = false;
};

// The text of an object block: a box from min to max using the named material (defined in
// the block when define is set).
std::string boxObject(const std::string& name, const double min[3], const double max[3],
                      const std::string& material, int materialId, bool define = true);

// The box the importer programs of the launch and session tests write.
inline constexpr double kProgramBoxMin[3] = {1, 2, 3};
inline constexpr double kProgramBoxMax[3] = {4, 6, 8};

// An import record that adds the model to the scene as it is: no new scene, no camera or
// environment fit, original size and place.
VImport_parm keepRecord();

// Whether this process has a child that ended and was not reaped, or any child at all.
bool hasChildren();
