// Icon lines of hand-made scene files. The two PNG files were written by a few lines of Python
// (zlib and struct, no Qt): TWO_BY_ONE is 2 x 1 pixels, (10, 200, 30) then (250, 0, 5);
// ONE_BLUE is one pixel (0, 0, 255).
#pragma once
#include <QByteArray>

namespace scene_icon_lines
{

inline const QByteArray kTwoByOnePng =
    "89504e470d0a1a0a0000000d49484452000000020000000108020000007b40e8dd0000000f49444154789c63e03a21f78b"
    "811500079601f0e8aad5390000000049454e44ae426082";
inline const QByteArray kOneBluePng =
    "89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c49444154789c636060f80f00"
    "010301000889c2ec0000000049454e44ae426082";

// "icon bX", the hex of the '0' marker (30) and the picture.
inline QByteArray iconLine(const QByteArray& pngHex)
{
    return "icon bX30" + pngHex;
}

} // namespace scene_icon_lines
