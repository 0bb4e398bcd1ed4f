// The name of the scene's free camera: the view the scene manager keeps besides the saved
// cameras, which is never renamed, deleted or stored as a view.
#pragma once

inline constexpr char kFreeCamera[] = "Free Camera";
