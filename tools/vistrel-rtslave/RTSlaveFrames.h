// The pixels a render slave sends of its band: rows of the realtime frame as 8-bit RGB, or a
// quarter-resolution preview of them.
#pragma once
#include <QByteArray>

namespace RTSlaveFrames
{
// Rows firstRow to endRow (exclusive) of a frame width pixels wide with channels bytes a pixel
// (3, or 4 with alpha, which is left out), as R, G, B row after row.
QByteArray band(const unsigned char* frame, int width, int channels, int firstRow, int endRow);

// The preview of an RGB band of width × rows pixels: (width + 3) / 4 pixels a row, one row per
// 4 band rows; each pixel is the rounded mean of its 4 × 4 block (fewer at the right and
// bottom edges).
QByteArray quarterPreview(const QByteArray& rgb, int width, int rows);
} // namespace RTSlaveFrames
