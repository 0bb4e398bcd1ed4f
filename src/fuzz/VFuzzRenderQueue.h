// The body of the local render queue's fuzz target, shared with the tests that replay its
// corpus. The input is read as the queue file "q.xml" (its jobs refer to a job scene that
// exists, so none is dropped for a missing scene), as a hand-over list like "q.ext" and as a
// job scene whose thumbnail line is read. What the queue file read writes must read back with as
// many jobs.
#pragma once
#include "VRenderQueueFile.h"
#include "fuzz/VFuzzSupport.h"

#include <QByteArray>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

// folder: a folder of the caller's own; the inputs' scene paths name "scene.bip" in it.
inline void readRenderQueue(const uint8_t* data, size_t size, const QString& folder)
{
    const QString scene = folder + QStringLiteral("/scene.bip");
    if (!QFileInfo::exists(scene) && !writeInput(scene, reinterpret_cast<const uint8_t*>("#"), 1))
        return;
    QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    // Jobs of the seeds name "SCENE": here the scene that exists.
    xml.replace("SCENE", scene.toUtf8());
    QList<VRenderQueueJob> jobs;
    if (VRenderQueueFile::fromXml(xml, jobs) == VRenderQueueFile::ReadResult::Read) {
        QList<VRenderQueueJob> again;
        if (VRenderQueueFile::fromXml(VRenderQueueFile::toXml(jobs), again) !=
                VRenderQueueFile::ReadResult::Read ||
            again.size() != jobs.size())
            abort();
    }

    // One file serves as the hand-over list and as the job scene: the list's reader does not
    // look at the name.
    const QString job = folder + QStringLiteral("/job.png.ext");
    if (writeInput(job, data, size)) {
        VRenderQueueFile::readHandOverList(job);
        const QImage icon = VRenderQueueFile::readJobIcon(job);
        if (!icon.isNull() && (icon.width() <= 0 || icon.height() <= 0))
            abort();
        VRenderQueueFile::isJobScene(job);
    }
}

} // namespace VFuzz
