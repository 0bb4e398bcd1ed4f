// Helpers of the colour library tests: Qt warnings caught while a test runs, group-file and
// package bytes written by hand (independently of the program's writer), and the fixture
// folders copied into a scratch folder.
#pragma once
#include "ScratchFolder.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <cstring>
#include <filesystem>
#include <mutex>

// Collects the Qt messages sent while it lives.
class CaughtMessages
{
  public:
    CaughtMessages()
    {
        current = this;
        previous = qInstallMessageHandler(&CaughtMessages::handle);
    }
    ~CaughtMessages()
    {
        qInstallMessageHandler(previous);
        // Under the lock: a thread still logging (a library's loading thread outlives the
        // catcher in some tests) either appended already or finds no catcher.
        const std::lock_guard lock(appending);
        current = nullptr;
    }
    CaughtMessages(const CaughtMessages&) = delete;
    CaughtMessages& operator=(const CaughtMessages&) = delete;

    QStringList warnings;
    QStringList debugLines;

  private:
    // Qt calls the handler on whichever thread logs, on several at once (the libraries' loading
    // threads warn side by side).
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        const std::lock_guard lock(appending);
        if (!current)
            return;
        (type == QtDebugMsg ? current->debugLines : current->warnings) << text;
    }
    static inline std::mutex appending;
    static inline CaughtMessages* current = nullptr;
    QtMessageHandler previous = nullptr;
};

// Big-endian bytes as QDataStream writes them in the Qt 4.8 stream version.
class Bytes
{
  public:
    Bytes& u8(quint8 v)
    {
        data.append(char(v));
        return *this;
    }
    Bytes& u16(quint16 v) { return raw(qToBigEndian(v)); }
    Bytes& u32(quint32 v) { return raw(qToBigEndian(v)); }
    Bytes& f32(float v)
    {
        quint32 bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& text(const QString& s)
    {
        u32(quint32(s.size() * 2));
        for (const QChar c : s)
            u16(c.unicode());
        return *this;
    }
    Bytes& color(const QString& name, float r, float g, float b) { return text(name).f32(r).f32(g).f32(b); }
    QByteArray data;

  private:
    template <typename T> Bytes& raw(T v)
    {
        data.append(reinterpret_cast<const char*>(&v), sizeof v);
        return *this;
    }
};

inline QString qpath(const std::string& path)
{
    return QString::fromStdString(path);
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

// The checked-in fixture (tests/data/colors: user/ and shared/) copied into the scratch
// folder, so saving never touches the originals.
inline void copyColorFixture(const ScratchFolder& scratch)
{
    std::filesystem::copy(std::string(VISTREL_TEST_DATA) + "/colors", scratch.folder(),
                          std::filesystem::copy_options::recursive);
}
