// Puts the row bands the slaves send together into one 8-bit RGB frame. Bands are written into
// the buffer that is not published; once every row of the frame has arrived that buffer is
// published and newCompleteFrame() is emitted. A band is either whole (3 bytes a pixel) or a
// quarter-resolution preview spread over 4 x 4 blocks. Bands come from other machines: one
// that does not fit the frame exactly is dropped before anything is written.
#pragma once
#include <QObject>

#include <vector>

class RTSlaveManager;

class FrameBuffer : public QObject
{
    Q_OBJECT

  public:
    // Marks at the start of every slave's band are this colour.
    static constexpr unsigned char RegionColor[3] = {255, 80, 60};

    // The manager's slaves are read for the band marks; it may be null (no marks).
    explicit FrameBuffer(RTSlaveManager* manager);

    // A new frame size: both buffers zeroed, nothing published, no row arrived.
    void resize(int width, int height);
    void clearRows();
    // Whether a band of this many pixel bytes fits the frame exactly (whole or preview).
    bool accepts(qint64 size, int width, int firstRow, int endRow) const;
    // Writes one band of rows firstRow to endRow (exclusive); false when it was dropped.
    bool setRows(const char* pixels, qint64 size, int frames, int width, int firstRow, int endRow);
    // The last complete frame (width × height RGB pixels), or null.
    const unsigned char* frontBuffer() const { return published; }
    int width() const { return frameWidth; }
    int height() const { return frameHeight; }
    // Which of the two buffers is published: 0 (A), 1 (B), -1 none.
    int publishedIndex() const;

    bool showRegions = false;

  signals:
    void newCompleteFrame();

  private:
    bool bandFits(qint64 size, int width, int firstRow, int endRow, bool* preview) const;
    void expandPreview(unsigned char* target, const unsigned char* preview, int firstRow, int endRow) const;
    void markRegions(unsigned char* target) const;

    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<unsigned char> bufferA;
    std::vector<unsigned char> bufferB;
    const unsigned char* published = nullptr;
    std::vector<unsigned char> rowFlags;
    RTSlaveManager* slaveManager;
};
