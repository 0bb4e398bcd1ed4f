// One thread's turn in the render API's material-preview mode. The mode is the API's alone
// (begin parks the realtime workers, end resumes them), so the threads that render previews on
// the same API take turns: a session holds the turn from construction to destruction, and ends
// the mode it began.
#pragma once
#include <mutex>

class tvkRT_api;

class VMaterialPreviewSession
{
  public:
    // Waits for the turn; nothing is asked of an API yet.
    VMaterialPreviewSession();
    ~VMaterialPreviewSession();
    VMaterialPreviewSession(const VMaterialPreviewSession&) = delete;
    VMaterialPreviewSession& operator=(const VMaterialPreviewSession&) = delete;

    // Whether the API's scene has a material of that id (under the API's lock).
    static bool hasMaterial(tvkRT_api* api, int materialId);
    // Switches the API to preview mode at this quality (0–2); false without an API.
    bool begin(tvkRT_api* api, int quality);
    // Renders the material of that id, width x height RGBA bytes, rows top first. The material
    // is looked up and rendered under the API's lock, so it cannot go meanwhile; false when no
    // material has the id or nothing came back.
    bool render(int materialId, int width, int height, unsigned char* rgba);

  private:
    std::unique_lock<std::mutex> turn;
    tvkRT_api* api = nullptr;
};
