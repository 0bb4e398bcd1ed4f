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
    published = nullptr;
    const size_t bytes = size_t(3) * size_t(frameWidth) * size_t(frameHeight);
    bufferA.assign(bytes, 0);
    bufferB.assign(bytes, 0);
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

bool FrameBuffer::bandFits(qint64 size, int width, int firstRow, int endRow, bool* preview) const
{
    if (width != frameWidth || width <= 0 || firstRow < 0 || firstRow >= endRow || endRow > frameHeight)
        return false;
    const qint64 rows = qint64(endRow) - firstRow;
    const qint64 full = 3 * qint64(width) * rows;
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
    std::vector<unsigned char>& target = published == bufferA.data() ? bufferB : bufferA;
    const auto* source = reinterpret_cast<const unsigned char*>(pixels);
    if (preview)
        expandPreview(target.data(), source, firstRow, endRow);
    else
        std::memcpy(target.data() + size_t(3) * size_t(width) * size_t(firstRow), source, size_t(size));
    std::fill(rowFlags.begin() + firstRow, rowFlags.begin() + endRow, 1);
    if (showRegions)
        markRegions(target.data());
    if (std::find(rowFlags.begin(), rowFlags.end(), 0) != rowFlags.end())
        return true;
    published = target.data();
    clearRows();
    emit newCompleteFrame();
    return true;
}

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
    const int count = int(frameWidth * 0.2);
    for (const RTSlave* slave : slaveManager->slaves()) {
        const int row = slave->band().yMin;
        if (row < 0 || row >= frameHeight)
            continue;
        unsigned char* out = target + 3 * size_t(row) * size_t(frameWidth);
        for (int x = 0; x < count; ++x)
            std::memcpy(out + 3 * size_t(x), RegionColor, 3);
    }
}
