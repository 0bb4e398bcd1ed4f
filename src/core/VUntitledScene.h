// The file name the context holds for a scene that was never saved.
#pragma once

inline constexpr char kUntitled[] = "untitled.bip";
