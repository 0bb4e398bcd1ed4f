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

// The document "q.xml" holds for these jobs (passwords are left out).
QByteArray toXml(const QList<VRenderQueueJob>& jobs);
// Reads the jobs of a document; jobs whose scene no longer exists are dropped. Damaged: the
// jobs read before the damage are in `jobs`.
ReadResult fromXml(const QByteArray& xml, QList<VRenderQueueJob>& jobs);
// Fills one job from the reader standing on a "model" start element; false without "file" or
// when the document ends or breaks before the element's end.
bool readJob(QXmlStreamReader& reader, VRenderQueueJob& job);

// Reads folder/q.xml; Missing when it cannot be opened.
ReadResult read(const QString& folder, QList<VRenderQueueJob>& jobs);
// Replaces folder/q.xml, readable by the owner only; false (old file kept) on failure.
bool write(const QString& folder, const QList<VRenderQueueJob>& jobs);
// Moves a damaged folder/q.xml aside to "q.xml.bad"; false when it stays.
bool setDamagedAside(const QString& folder);

// The job scene paths of a hand-over list ("name: <path>" lines, whole lines of any length).
QStringList readHandOverList(const QString& path);

// The thumbnail a job scene carries in an "icon" line among its first 10; null when none.
QImage readJobIcon(const QString& path);

// Whether path names a file directly inside folder (after resolving both).
bool isInsideFolder(const QString& path, const QString& folder);
// Whether the file is a job scene this program writes: "<name>.{jpg,tif,exr,png}.ext" that starts
// with the scene header.
bool isJobScene(const QString& path);
// Deletes the job scenes of the folder no job refers to; answers the paths deleted.
QStringList removeOrphanedJobScenes(const QString& folder, const QList<VRenderQueueJob>& jobs);
} // namespace VRenderQueueFile
