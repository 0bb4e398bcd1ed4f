// The files of the local render queue folder: the queue file "q.xml", the hand-over list "q.ext"
// the render API appends to, and the job scenes with their thumbnails. No widgets here.
#pragma once
#include "VRenderQueueJob.h"

#include <QList>
#include <QString>

class QByteArray;
class QImage;
class QXmlStreamReader;

namespace VRenderQueueFile
{
inline constexpr char QueueFileName[] = "q.xml";
inline constexpr char HandOverFileName[] = "q.ext";

enum class ReadResult { Missing, Read, Damaged };

// Bounds of what is read from the queue folder, which other programs write too: a larger
// "q.xml" is taken as damaged, a longer hand-over line or icon line is not read.
inline constexpr qint64 MaxQueueFileBytes = 16 * 1024 * 1024;
inline constexpr qint64 MaxHandOverLineBytes = 64 * 1024;
inline constexpr qint64 MaxIconLineBytes = 4 * 1024 * 1024;

// The document "q.xml" holds for these jobs (passwords are left out).
QByteArray toXml(const QList<VRenderQueueJob>& jobs);
// Reads the jobs of a document; jobs whose scene no longer exists are dropped. Damaged: the
// jobs read before the damage are in `jobs`.
ReadResult fromXml(const QByteArray& xml, QList<VRenderQueueJob>& jobs);
// Fills one job from the reader standing on a "model" start element; false without "file" or
// when the document ends or breaks before the element's end.
bool readJob(QXmlStreamReader& reader, VRenderQueueJob& job);

// Reads folder/q.xml; Missing when it cannot be opened, Damaged (nothing read) when it is larger
// than MaxQueueFileBytes.
ReadResult read(const QString& folder, QList<VRenderQueueJob>& jobs);
// Replaces folder/q.xml, readable by the owner only; false (old file kept) on failure.
bool write(const QString& folder, const QList<VRenderQueueJob>& jobs);
// Moves a damaged folder/q.xml aside to "q.xml.bad"; false when it stays.
bool setDamagedAside(const QString& folder);

// The job scene paths of a hand-over list ("name: <path>" lines); a line longer than
// MaxHandOverLineBytes is skipped whole.
QStringList readHandOverList(const QString& path);

// The thumbnail a job scene carries in an "icon" line among its first 10; null when none or
// when a line is longer than MaxIconLineBytes.
QImage readJobIcon(const QString& path);

// Whether path names a file directly inside folder (after resolving both).
bool isInsideFolder(const QString& path, const QString& folder);
// Whether the file is a queued job's scene this program writes: "<name>.{jpg,tif,exr,png}.ext"
// that starts with the scene header.
bool isJobScene(const QString& path);
// Where a background render of the output file (a name) puts its scene in the scene folder:
// "<output>.background.ext", which no queued job's scene is named like, so the clean-up of
// orphaned queue scenes never takes the scene of a running background job.
QString backgroundJobScenePath(const QString& folder, const QString& outputName);
// Deletes the job scenes of the folder no job refers to; answers the paths deleted.
QStringList removeOrphanedJobScenes(const QString& folder, const QList<VRenderQueueJob>& jobs);
} // namespace VRenderQueueFile
