/*
 * Assembles incoming pixel bands in one of two buffers while the other stays readable as the last
 * complete picture. A band passes the size check, is copied or enlarged into the unpublished
 * buffer, and has its rows stamped and flagged. Once the flags cover the rows that must arrive,
 * older rows are brought up to date from the published buffer, the pointer is switched and the
 * signal goes out. The flags survive publishing, so a further band of the same change passes
 * through the whole sequence again with the buffers' roles swapped.
 */
#include "FrameBuffer.h"

#include "RTSlave.h"
#include "RTSlaveManager.h"

#include <algorithm>
#include <cstring>

FrameBuffer::FrameBuffer(RTSlaveManager* manager) : slaveManager(manager) {}

void FrameBuffer::resize(int width, int height)
{
    frameWidth = qMax(width, 0);
    frameHeight = qMax(height, 0);
    // Dropped first because it points into a vector that assign may reallocate.
    published = nullptr;
    const size_t bytes = size_t(3) * size_t(frameWidth) * size_t(frameHeight);
    bufferA.assign(bytes, 0);
    bufferB.assign(bytes, 0);
    stampsA.assign(size_t(frameHeight), 0);
    stampsB.assign(size_t(frameHeight), 0);
    lastStamp = 0;
    rowFlags.assign(size_t(frameHeight), 0);
}

void FrameBuffer::clearRows()
{
    std::fill(rowFlags.begin(), rowFlags.end(), 0);
}

int FrameBuffer::publishedIndex() const
{
    if (!published)
        return -1;
    return published == bufferA.data() ? 0 : 1;
}

// Requires the full frame width and a non-empty row range inside the frame. For 10 pixels by rows
// 4 to 12, a whole band has 3 * 10 * 8 = 240 bytes and a preview 3 * 3 * 2 = 18.
bool FrameBuffer::bandFits(qint64 size, int width, int firstRow, int endRow, bool* preview) const
{
    if (width != frameWidth || width <= 0 || firstRow < 0 || firstRow >= endRow || endRow > frameHeight)
        return false;
    const qint64 rows = qint64(endRow) - firstRow;
    const qint64 full = 3 * qint64(width) * rows;
    // Both sides round up, so a partial block still has a pixel. In a one-pixel band both sizes
    // are 3 bytes, and it counts as whole.
    const qint64 small = 3 * ((qint64(width) + 3) / 4) * ((rows + 3) / 4);
    *preview = size == small && size != full;
    return size == full || size == small;
}

bool FrameBuffer::accepts(qint64 size, int width, int firstRow, int endRow) const
{
    bool preview = false;
    return bandFits(size, width, firstRow, endRow, &preview);
}

bool FrameBuffer::setRows(const char* pixels, qint64 size, int, int width, int firstRow, int endRow)
{
    bool preview = false;
    if (!pixels || !bandFits(size, width, firstRow, endRow, &preview))
        return false;
    // With nothing published yet, A is written first.
    const bool intoA = published != bufferA.data();
    std::vector<unsigned char>& target = intoA ? bufferA : bufferB;
    std::vector<quint64>& stamps = intoA ? stampsA : stampsB;
    const auto* source = reinterpret_cast<const unsigned char*>(pixels);
    if (preview)
        expandPreview(target.data(), source, firstRow, endRow);
    else
        std::memcpy(target.data() + size_t(3) * size_t(width) * size_t(firstRow), source, size_t(size));
    std::fill(stamps.begin() + firstRow, stamps.begin() + endRow, ++lastStamp);
    std::fill(rowFlags.begin() + firstRow, rowFlags.begin() + endRow, 1);
    if (!ownedRowsArrived())
        return true;
    // The target may still hold rows from before the last switch, so it must catch up before it is
    // shown.
    catchUp(target, stamps);
    if (showRegions)
        markRegions(target.data());
    // Switched before the signal, so that a receiver calling frontBuffer() gets the new picture.
    published = target.data();
    emit newCompleteFrame();
    return true;
}

bool FrameBuffer::ownedRowsArrived() const
{
    const auto arrived = [&](int first, int end) {
        return std::find(rowFlags.begin() + first, rowFlags.begin() + end, 0) == rowFlags.begin() + end;
    };
    bool anyBand = false;
    if (slaveManager)
        for (const RTSlave* slave : slaveManager->slaves()) {
            const int first = qMax(slave->band().yMin, 0);
            const int end = qMin(slave->band().yMax, frameHeight);
            if (first >= end)
                continue;
            // Bands are clipped to the frame, and empty ones are skipped so that nobody waits for
            // them.
            anyBand = true;
            if (!arrived(first, end))
                return false;
        }
    return anyBand || arrived(0, frameHeight);
}

void FrameBuffer::catchUp(std::vector<unsigned char>& target, std::vector<quint64>& targetStamps)
{
    if (!published)
        return;
    // The other buffer's stamps are picked by address, so the argument must be stampsA or stampsB
    // itself.
    const std::vector<quint64>& publishedStamps = &targetStamps == &stampsA ? stampsB : stampsA;
    const size_t rowBytes = size_t(3) * size_t(frameWidth);
    for (size_t row = 0; row < size_t(frameHeight); ++row)
        if (publishedStamps[row] > targetStamps[row]) {
            std::memcpy(target.data() + row * rowBytes, published + row * rowBytes, rowBytes);
            targetStamps[row] = publishedStamps[row];
        }
}

// Preview rows count from firstRow: in a band starting at row 8, rows 8 to 11 read preview row 0.
// Across a 10-pixel frame, x = 9 reads preview pixel 2.
void FrameBuffer::expandPreview(unsigned char* target, const unsigned char* preview, int firstRow,
                                int endRow) const
{
    const size_t previewWidth = size_t(frameWidth + 3) / 4;
    for (int row = firstRow; row < endRow; ++row) {
        const unsigned char* previewRow = preview + 3 * (size_t(row - firstRow) / 4) * previewWidth;
        unsigned char* out = target + 3 * size_t(row) * size_t(frameWidth);
        for (int x = 0; x < frameWidth; ++x)
            std::memcpy(out + 3 * size_t(x), previewRow + 3 * size_t(x / 4), 3);
    }
}

void FrameBuffer::markRegions(unsigned char* target) const
{
    if (!slaveManager)
        return;
    // A mark covers a fifth of the row, such as 128 of 640 pixels.
    const int count = int(frameWidth * 0.2);
    for (const RTSlave* slave : slaveManager->slaves()) {
        const int row = slave->band().yMin;
        // A slave without a band (one that stopped answering) has no start to mark.
        if (row < 0 || row >= frameHeight || slave->band().yMax <= row)
            continue;
        unsigned char* out = target + 3 * size_t(row) * size_t(frameWidth);
        for (int x = 0; x < count; ++x)
            std::memcpy(out + 3 * size_t(x), RegionColor, 3);
    }
}
