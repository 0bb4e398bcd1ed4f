// Records that travel inside state packets as raw little-endian memory images: the 76-byte
// camera, the 320-byte realtime settings with their mask and extra code, and the environment
// matrix (16 doubles). No pointer travels: the settings image has its pointer fields zeroed,
// and a receiver never reads one.
#pragma once
#include <QByteArray>

#include <cstdint>

struct VCameraRecord;
struct tvkRT_settings;

namespace RTRecordImages
{
constexpr int CameraBytes = 76;
constexpr int SettingsBytes = 320;
constexpr int MaskBytes = 4;
constexpr int MatrixBytes = 128;

QByteArray camera(const VCameraRecord& record);
// False (record untouched) unless the image is exactly CameraBytes long.
bool readCamera(const QByteArray& image, VCameraRecord* record);

// plugin_data is zeroed, and extra and extra2 when the extra code's value is a pointer.
QByteArray settings(const tvkRT_settings& record, int extra);
// False unless the image is exactly SettingsBytes long; the pointers of the result are zeroed.
bool readSettings(const QByteArray& image, int extra, tvkRT_settings* record);
// Whether the value of an extra code is a pointer (a text or a list of texts).
bool extraIsPointer(int extra);
// The mask a receiver may apply: without the fields whose pointers did not travel.
uint32_t receivableMask(uint32_t mask, int extra);

// A little-endian int32 (the settings mask, the extra code).
QByteArray int32(int32_t value);
bool readInt32(const QByteArray& image, int32_t* value);

QByteArray matrix(const double values[16]);
bool readMatrix(const QByteArray& image, double values[16]);
} // namespace RTRecordImages
