/*
 * Turns the job list into the queue file's XML and back, and looks after the other files of the
 * queue folder: the hand-over list, the scene icons and scenes no job needs any more. Reading goes
 * from read to fromXml to readJob, and each step can report damage upwards while the jobs already
 * read stay in the caller's list. Writing builds the whole document in memory and then replaces
 * the file in one step. The functions share no state; text lines are read through one bounded
 * reader.
 */
#include "VRenderQueueFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace VRenderQueueFile
{

namespace
{

// readFlag compares with exactly this "true", so the two must change together.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The integer of an attribute text; a text that is no number reads as 0.
qint32 intAttribute(const QXmlStreamAttributes& attributes, const char* name)
{
    return attributes.value(QLatin1String(name)).toInt();
}

// A turntable job gets fixed values for create_video and save_frames, whatever its own fields say.
// The FTP attributes are written only with a host, and the password in no case. A type that is
// neither turntable nor animation is written as an image.
void writeTypeAttributes(QXmlStreamWriter& xml, const VRenderQueueJob& job)
{
    if (job.type == VRenderQueueJob::Turntable) {
        xml.writeAttribute("type", "vr");
        xml.writeAttribute("create_video", "false");
        xml.writeAttribute("save_frames", "true");
        if (!job.vrFTPHost.isEmpty()) {
            xml.writeAttribute("vrFTPHost", job.vrFTPHost);
            xml.writeAttribute("vrFTPPort", job.vrFTPPort);
            xml.writeAttribute("vrFTPRemoteRoot", job.vrFTPRemoteRoot);
            xml.writeAttribute("vrFTPUsername", job.vrFTPUsername);
        }
    } else if (job.type == VRenderQueueJob::Animation) {
        xml.writeAttribute("type", "animation");
        xml.writeAttribute("create_video", boolText(job.create_video));
        xml.writeAttribute("save_frames", boolText(job.save_frames));
    } else {
        xml.writeAttribute("type", "image");
    }
}

// Attributes come first and the texture elements last, because the stream writer can add
// attributes only while the start tag is still open.
void writeJob(QXmlStreamWriter& xml, const VRenderQueueJob& job)
{
    xml.writeStartElement("model");
    xml.writeAttribute("file", QDir::toNativeSeparators(job.file));
    xml.writeAttribute("output", job.output);
    xml.writeAttribute("total_frames", QString::number(job.total_frames));
    if (job.type != VRenderQueueJob::Turntable) {
        if (!job.video_output.isEmpty())
            xml.writeAttribute("video_output", job.video_output);
        // A count of 0 or -1 is left out, and reads back as -1.
        if (job.turntable_frames > 0)
            xml.writeAttribute("turntable_frames", QString::number(job.turntable_frames));
    }
    writeTypeAttributes(xml, job);
    xml.writeAttribute("enabled", boolText(job.enabled));
    xml.writeAttribute("use_max_time", boolText(job.use_max_time));
    for (const QString& texture : job.textures)
        xml.writeTextElement("texture", texture);
    xml.writeEndElement();
}

// A missing attribute leaves the job's default in place. One that is present counts as true only
// when it is exactly "true"; "1" or "TRUE" give false.
void readFlag(const QXmlStreamAttributes& attributes, const char* name, bool& flag)
{
    if (attributes.hasAttribute(QLatin1String(name)))
        flag = attributes.value(QLatin1String(name)) == QLatin1String("true");
}

void readAttributes(const QXmlStreamAttributes& a, VRenderQueueJob& job)
{
    job.file = QDir::toNativeSeparators(a.value("file").toString());
    job.output = a.value("output").toString();
    job.video_output = a.value("video_output").toString();
    // Missing gives -1, while a text that is no number gives 0.
    job.turntable_frames = a.hasAttribute("turntable_frames") ? intAttribute(a, "turntable_frames") : -1;
    // Without a type the entry is taken for a still image, the plainest job there is.
    const QStringView type = a.value("type");
    job.type = type == QLatin1String("vr")          ? VRenderQueueJob::Turntable
               : type == QLatin1String("animation") ? VRenderQueueJob::Animation
                                                    : VRenderQueueJob::Image;
    readFlag(a, "enabled", job.enabled);
    readFlag(a, "create_video", job.create_video);
    readFlag(a, "save_frames", job.save_frames);
    readFlag(a, "use_max_time", job.use_max_time);
    if (a.hasAttribute("total_frames"))
        job.total_frames = intAttribute(a, "total_frames");
    job.vrFTPHost = a.value("vrFTPHost").toString();
    job.vrFTPPort = a.value("vrFTPPort").toString();
    job.vrFTPRemoteRoot = a.value("vrFTPRemoteRoot").toString();
    job.vrFTPUsername = a.value("vrFTPUsername").toString();
    // Older files carried the password; it is still read so the running queue can use it.
    job.vrFTPPassword = a.value("vrFTPPassword").toString();
}

// Reads one line of at most maxBytes (its end of line not counted). A longer line is read to
// its end and dropped: false then, and the reading goes on at the next line.
bool readBoundedLine(QFile& file, qint64 maxBytes, QByteArray& line)
{
    // In pieces through a buffer of its own: readLine(n) would allocate n bytes for every line,
    // and the bounds are megabytes while most lines are short.
    char piece[4096];
    line.clear();
    bool tooLong = false;
    // A line of 10000 bytes arrives as pieces of 4095, 4095 and 1810 bytes. Pieces are joined
    // until the end of line or until the bound is passed.
    for (;;) {
        // Reads at most sizeof piece - 1 bytes, up to and with the end of line.
        const qint64 read = file.readLine(piece, sizeof piece);
        // The end of the file also ends a line, so a last line without an end of line is still
        // returned.
        if (read <= 0)
            break;
        if (!tooLong) {
            line.append(piece, qsizetype(read));
            // The end of line is not counted: with a bound of 5, "abcde" and its newline make 6
            // bytes, less 1 is 5, and the line is kept. Once a line is too long nothing more is
            // appended, so memory stays within the bound plus one piece.
            if (line.size() - (line.endsWith('\n') ? 1 : 0) > maxBytes) {
                tooLong = true;
                line.clear();
            }
        }
        if (piece[read - 1] == '\n')
            break;
    }
    return !tooLong;
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A file declared in an encoding such as UTF-7 can decode to half a surrogate pair, which no
// queue file can hold: the writer would stop at it and the queue saved next would be lost.
bool holdsOnlyWritableText(const VRenderQueueJob& job)
{
    const QStringList texts =
        QStringList{job.file,      job.output,          job.video_output,  job.vrFTPHost,
                    job.vrFTPPort, job.vrFTPRemoteRoot, job.vrFTPUsername, job.vrFTPPassword} +
        job.textures;
    return std::all_of(texts.begin(), texts.end(), [](const QString& text) { return text.isValidUtf16(); });
}

} // namespace

// Jobs are written in list order, which is the order fromXml gives them back in.
QByteArray toXml(const QList<VRenderQueueJob>& jobs)
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    xml.writeStartDocument();
    xml.writeComment("Vistrel queue file");
    xml.writeStartElement("queue");
    for (const VRenderQueueJob& job : jobs)
        writeJob(xml, job);
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

// Consumes the element up to its own end tag, so the caller's loop goes on behind it. Without
// "file" it returns before moving the reader.
bool readJob(QXmlStreamReader& reader, VRenderQueueJob& job)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    if (!attributes.hasAttribute("file"))
        return false;
    readAttributes(attributes, job);
    // Counts the open elements, the "model" itself included: for a model with one texture it goes
    // 1, 2, 1, 0, and 0 ends the loop.
    int depth = 1;
    bool inTexture = false;
    while (depth > 0 && !reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Set by a texture start tag and cleared by the token after it, so the line breaks and
            // indents between elements are not taken for texture names.
            inTexture = reader.name() == QLatin1String("texture");
            continue;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
        else if (token == QXmlStreamReader::Characters && inTexture)
            job.textures.append(reader.text().toString());
        inTexture = false;
    }
    // A depth above 0 means the document stopped inside the element.
    return depth == 0 && !reader.hasError() && holdsOnlyWritableText(job);
}

ReadResult fromXml(const QByteArray& xml, QList<VRenderQueueJob>& jobs)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("model"))
            continue;
        VRenderQueueJob job;
        // Asked before readJob moves the reader on, when the attributes would be gone. It tells a
        // model that merely lacks a file, which is skipped, from one that broke while being read,
        // which is damage.
        const bool hasFile = reader.attributes().hasAttribute("file");
        if (!readJob(reader, job)) {
            if (hasFile)
                return ReadResult::Damaged;
            continue;
        }
        if (QFileInfo::exists(job.file))
            jobs.append(job);
    }
    // An error behind the last job still makes the file damaged, though all jobs before it are in
    // the list.
    return reader.hasError() ? ReadResult::Damaged : ReadResult::Read;
}

ReadResult read(const QString& folder, QList<VRenderQueueJob>& jobs)
{
    QFile file(QDir(folder).filePath(QueueFileName));
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Missing;
    if (file.size() > MaxQueueFileBytes) {
        qWarning().noquote() << "The queue file is larger than" << MaxQueueFileBytes
                             << "bytes:" << file.fileName();
        return ReadResult::Damaged;
    }
    // The bound is given again, so a file that grows after the size check is not read beyond it.
    return fromXml(file.read(MaxQueueFileBytes), jobs);
}

bool write(const QString& folder, const QList<VRenderQueueJob>& jobs)
{
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure on the way
    // leaves the old queue file as it was.
    QSaveFile file(QDir(folder).filePath(QueueFileName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Set before the content goes in, so the jobs are not readable by others even for a moment.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no check here: after a failed write commit answers false.
    file.write(toXml(jobs));
    return file.commit();
}

bool setDamagedAside(const QString& folder)
{
    const QDir dir(folder);
    const QString bad = dir.filePath(QStringLiteral("q.xml.bad"));
    // QFile::rename does not overwrite, so an earlier "q.xml.bad" has to go first; only the latest
    // damaged file is kept.
    QFile::remove(bad);
    return QFile::rename(dir.filePath(QueueFileName), bad);
}

QStringList readHandOverList(const QString& path)
{
    QStringList scenes;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return scenes;
    while (!file.atEnd()) {
        QByteArray line;
        if (!readBoundedLine(file, MaxHandOverLineBytes, line))
            continue;
        if (!line.startsWith("name:"))
            continue;
        // Skips the six characters of "name: ", so "name: /q/a.png.ext" gives "/q/a.png.ext";
        // trimming also takes off the end of line.
        const QString scene = QString::fromUtf8(line.mid(6)).trimmed();
        if (!scene.isEmpty())
            scenes.append(QDir::toNativeSeparators(scene));
    }
    return scenes;
}

QImage readJobIcon(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Stops after ten lines, so a large scene without an icon is not read through.
    for (int i = 0; i < 10 && !file.atEnd(); ++i) {
        QByteArray line;
        if (!readBoundedLine(file, MaxIconLineBytes, line))
            return {};
        if (!line.startsWith("icon"))
            continue;
        QString rest = QString::fromLatin1(line.mid(7)).trimmed();
        const int comment = rest.indexOf(QLatin1String("//"), 1);
        if (comment > 0)
            rest.truncate(comment);
        // Checked beforehand because fromHex skips characters that are not hex instead of failing,
        // which would shift the bytes behind them.
        if (rest.size() % 2 != 0 || !std::all_of(rest.cbegin(), rest.cend(), isHex))
            return {};
        const QByteArray bytes = QByteArray::fromHex(rest.toLatin1());
        // The first decoded byte must be the character '0' and is not part of the image: "30ffd8"
        // decodes to 30 ff d8, and the image data starts at ff.
        if (bytes.isEmpty() || bytes.at(0) != '0')
            return {};
        return QImage::fromData(bytes.mid(1));
    }
    return {};
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    // Only the parent folder is resolved, so the file itself need not exist, but its folder must.
    // For the folder /q, "/q/a.ext" is inside, while "/q/sub/a.ext" has the parent /q/sub and is
    // not.
    const QString parent = QFileInfo(path).absoluteDir().canonicalPath();
    return !parent.isEmpty() && parent == QDir(folder).canonicalPath();
}

bool isJobScene(const QString& path)
{
    // "shot.png.ext" matches; "shot.ext" and "shot.png.background.ext" do not, as the image ending
    // must stand right before ".ext". The name is tested first, so other files are not even
    // opened.
    static const QRegularExpression name(QStringLiteral("^.+\\.(jpg|tif|exr|png)\\.ext$"));
    if (!name.match(QFileInfo(path).fileName()).hasMatch())
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readLine(64).startsWith("//---tarvik:tsk:");
}

QString backgroundJobScenePath(const QString& folder, const QString& outputName)
{
    return QDir(folder).filePath(QFileInfo(outputName).fileName() + QStringLiteral(".background.ext"));
}

QStringList removeOrphanedJobScenes(const QString& folder, const QList<VRenderQueueJob>& jobs)
{
    QStringList removed;
    QStringList kept;
    // Both sides are compared as canonical paths, so a job that spells its path differently, or
    // through a link, still keeps its scene.
    for (const VRenderQueueJob& job : jobs)
        kept.append(QFileInfo(job.file).canonicalFilePath());
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.ext")}, QDir::Files);
    for (const QFileInfo& info : files) {
        if (kept.contains(info.canonicalFilePath()) || !isJobScene(info.filePath()))
            continue;
        // Only files really deleted are reported; one that cannot be removed stays and is tried
        // again at the next clean-up.
        if (QFile::remove(info.filePath()))
            removed.append(info.filePath());
    }
    return removed;
}

} // namespace VRenderQueueFile
