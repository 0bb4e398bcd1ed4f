// The video step of the command-line render: the finished animation's frames become the video
// the render settings name.
#pragma once
#include <QString>

struct VRender_parm;

// Encodes the frames of `parm` with the encoder beside the program (appFolder) or on the search
// path, moves the video to its place and, unless the frames are to be kept, removes this
// render's frames. True when the video was written; failures are told to the user.
bool encode_frames_to_video(const VRender_parm& parm, const QString& appFolder);
