// The outputs a job scene declared, named for each frame of its animation as the program
// names the frames it renders itself: image files (and textures) put the frame number into
// their name template, windows and effects take the frame's title. The declared names come
// back when the object goes.
#pragma once
#include <string>
#include <vector>

class tvkScene;

class tvkRT_frame_outputs
{
  public:
    explicit tvkRT_frame_outputs(tvkScene* scene);
    ~tvkRT_frame_outputs();
    tvkRT_frame_outputs(const tvkRT_frame_outputs&) = delete;
    tvkRT_frame_outputs& operator=(const tvkRT_frame_outputs&) = delete;

    // Names the declared outputs for frame. true when a name differs from the one the
    // outputs had before: they must then be opened again under the new names.
    bool name_for_frame(int frame, const std::string& title);

  private:
    tvkScene* m_scene;
    std::vector<std::string> m_declared;
};
