/*
 * Turns records into fixed-size byte images and back by plain memory copies, which is sound only
 * while the compile-time checks on sizes and offsets hold. Each reader compares the image length
 * with the expected size before it writes to the result. Settings pass through zeroPointers in
 * both directions, so an address neither leaves this process nor is taken from a peer.
 */
#include "RTRecordImages.h"

#include "render_api/types/VCameraRecord.h"
#include "render_api/types/tvkRT_settings.h"

#include <QtEndian>

#include <cstddef>
#include <cstring>

// The images are the records' own bytes; their layout is the wire format.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "record images are little-endian memory images");
// A struct change that moves one of these fields stops the build here instead of silently changing
// what the peer reads.
static_assert(sizeof(VCameraRecord) == RTRecordImages::CameraBytes);
static_assert(offsetof(VCameraRecord, position) == 0);
static_assert(offsetof(VCameraRecord, direction) == 12);
static_assert(offsetof(VCameraRecord, up) == 24);
static_assert(offsetof(VCameraRecord, lookAt) == 36);
static_assert(offsetof(VCameraRecord, fieldOfView) == 48);
static_assert(offsetof(VCameraRecord, distance) == 52);
static_assert(offsetof(VCameraRecord, focalLength) == 56);
static_assert(offsetof(VCameraRecord, fStop) == 60);
static_assert(offsetof(VCameraRecord, focusDistance) == 64);
static_assert(offsetof(VCameraRecord, flags) == 68);
static_assert(offsetof(VCameraRecord, orthographic) == 72);
static_assert(offsetof(VCameraRecord, depthOfField) == 73);
static_assert(offsetof(VCameraRecord, hasLookAt) == 74);
static_assert(sizeof(tvkRT_settings) == RTRecordImages::SettingsBytes);
static_assert(sizeof(double[16]) == RTRecordImages::MatrixBytes);

namespace RTRecordImages
{

QByteArray camera(const VCameraRecord& record)
{
    QByteArray image(CameraBytes, '\0');
    std::memcpy(image.data(), &record, CameraBytes);
    image[CameraBytes - 1] = '\0'; // the padding byte carries nothing of this process
    return image;
}

bool readCamera(const QByteArray& image, VCameraRecord* record)
{
    if (image.size() != CameraBytes)
        return false;
    std::memcpy(static_cast<void*>(record), image.constData(), CameraBytes);
    return true;
}

bool extraIsPointer(int extra)
{
    return extra == RTX_SCENE_NAME || extra == RTX_RENDER_LAYERS || extra == RTX_CODE_25;
}

namespace
{

// Used on the copy before sending and again on the received record, so a non-null address in a
// peer's image is wiped too.
void zeroPointers(tvkRT_settings& record, int extra)
{
    record.plugin_data = nullptr;
    if (extraIsPointer(extra)) {
        std::memset(&record.extra, 0, sizeof record.extra);
        std::memset(&record.extra2, 0, sizeof record.extra2);
    }
}

} // namespace

QByteArray settings(const tvkRT_settings& record, int extra)
{
    // The pointers are cleared in a copy because the caller's record must keep its own.
    tvkRT_settings copy;
    std::memcpy(static_cast<void*>(&copy), &record, SettingsBytes);
    zeroPointers(copy, extra);
    QByteArray image(SettingsBytes, '\0');
    std::memcpy(image.data(), &copy, SettingsBytes);
    return image;
}

bool readSettings(const QByteArray& image, int extra, tvkRT_settings* record)
{
    if (image.size() != SettingsBytes)
        return false;
    // The whole record is overwritten: a plugin_data the caller had set there is null afterwards.
    std::memcpy(static_cast<void*>(record), image.constData(), SettingsBytes);
    zeroPointers(*record, extra);
    return true;
}

uint32_t receivableMask(uint32_t mask, int extra)
{
    // With a pointer code such as RTX_SCENE_NAME, a mask holding both bits loses both; with any
    // other code RTSET_EXTRA stays, since that value did travel.
    mask &= ~uint32_t(RTSET_PLUGIN_DATA);
    if (extraIsPointer(extra))
        mask &= ~uint32_t(RTSET_EXTRA);
    return mask;
}

QByteArray int32(int32_t value)
{
    // All 4 bytes are written next, so they need no initial value; 1 becomes 01 00 00 00.
    QByteArray image(MaskBytes, Qt::Uninitialized);
    qToLittleEndian<qint32>(value, image.data());
    return image;
}

bool readInt32(const QByteArray& image, int32_t* value)
{
    // On a wrong length *value keeps what it had.
    if (image.size() != MaskBytes)
        return false;
    *value = qFromLittleEndian<qint32>(image.constData());
    return true;
}

QByteArray matrix(const double values[16])
{
    QByteArray image(MatrixBytes, Qt::Uninitialized);
    std::memcpy(image.data(), values, MatrixBytes);
    return image;
}

bool readMatrix(const QByteArray& image, double values[16])
{
    if (image.size() != MatrixBytes)
        return false;
    std::memcpy(values, image.constData(), MatrixBytes);
    return true;
}

} // namespace RTRecordImages
