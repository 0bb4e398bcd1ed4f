// Puts the row bands the slaves send together into one 8-bit RGB frame. Bands are written into
// the buffer that is not published; once every row the slaves render has arrived since the
// last change (clearRows), that buffer is published and newCompleteFrame() is emitted. From
// then on each further band of the same change is published as it comes, so the last band a
// slave sends (its final pass) is never left waiting for rows another slave has finished. A
// band is either whole (3 bytes a pixel) or a quarter-resolution preview spread over 4 x 4
// blocks. Bands come from other machines: one that does not fit the frame exactly is dropped
// before anything is written.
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

    // The manager's slaves are read for the band marks and for the rows that must arrive; it
    // may be null (no marks, every row must arrive).
    explicit FrameBuffer(RTSlaveManager* manager);

    // A new frame size: both buffers zeroed, nothing published, no row arrived.
    void resize(int width, int height);
    // A change: no row of the frame to come has arrived yet.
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
    // Every row some slave's band covers has arrived since the last change (every row without
    // a manager, or while no slave has a band).
    bool ownedRowsArrived() const;
    // Rows the published buffer holds newer than the target are copied over, so the target
    // becomes the newest picture of every row.
    void catchUp(std::vector<unsigned char>& target, std::vector<quint64>& targetStamps);

    int frameWidth = 0;
    int frameHeight = 0;
    std::vector<unsigned char> bufferA;
    std::vector<unsigned char> bufferB;
    // When each row of each buffer was last written (0: never); a larger stamp is newer.
    std::vector<quint64> stampsA;
    std::vector<quint64> stampsB;
    quint64 lastStamp = 0;
    const unsigned char* published = nullptr;
    // 1 for the rows that arrived since the last change.
    std::vector<unsigned char> rowFlags;
    RTSlaveManager* slaveManager;
};
