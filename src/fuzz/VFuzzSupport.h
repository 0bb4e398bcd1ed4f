// What the application's fuzz targets share with the tests that replay their corpora: a
// scratch folder of the process, silent Qt messages, writing an input to a file, and the walk
// over a corpus folder.
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

// Drops every Qt message: fuzzing prints nothing but findings.
inline void silenceQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// A folder of this process under the temporary folder, made on first use and removed at exit.
inline QString scratchFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vistrel-fuzz-XXXXXX"));
    if (!folder.isValid())
        abort();
    return folder.path();
}

// Writes the input as the whole file at path (its folder made when missing).
inline bool writeInput(const QString& path, const uint8_t* data, size_t size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Unbuffered: one write of the whole input, no copy through a buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    return file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}

// Hands every file of a corpus folder to body; the number of files replayed.
template <class Body> int replayCorpus(const QString& folder, Body body)
{
    int files = 0;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(entry.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        body(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        ++files;
    }
    return files;
}

// replayCorpus for bodies that take a folder of their own as well: one scratch folder for the
// whole corpus, removed afterwards; 0 when it cannot be made.
template <class Body> int replayCorpusWithFolder(const QString& corpus, Body body)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 0;
    return replayCorpus(corpus, [&](const uint8_t* data, size_t size) { body(data, size, folder.path()); });
}

} // namespace VFuzz
