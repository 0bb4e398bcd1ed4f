// The body of the FTP client's fuzz target, shared with the tests that replay its corpus. The
// input is what a server says: blocks separated by zero bytes, the first the listing of a LIST,
// the others the replies in order (greeting first). The client logs in, lists, makes and enters
// a folder and sends a file, as a turntable upload does, against a server that speaks the
// script; the listing is also read on its own.
#pragma once
#include "VFtpClient.h"
#include "fuzz/VFuzzFtpServer.h"
#include "fuzz/VFuzzSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace VFuzz
{

// folder: a folder of the caller's own for the file sent.
inline void talkToFtpServer(const uint8_t* data, size_t size, const QString& folder)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> blocks = input.split('\0');
    ScriptedFtpServer::Script script;
    script.listing = blocks.takeFirst();
    script.replies = blocks;
    for (const VFtpEntry& entry : parseFtpListing(script.listing))
        if (!entry.isValid())
            abort();

    const QString file = folder + QStringLiteral("/frame.jpg");
    if (!QFileInfo::exists(file) && !writeInput(file, reinterpret_cast<const uint8_t*>("jpeg"), 4))
        return;
    static ScriptedFtpServer server;
    server.serve(script);
    {
        VFtpClient client;
        bool finished = false;
        QObject::connect(&client, &VFtpClient::done, [&finished](bool) { finished = true; });
        client.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.port()));
        client.login(QStringLiteral("anna"), QStringLiteral("secret"));
        client.list();
        client.mkdir(QStringLiteral("spin"));
        client.cd(QStringLiteral("spin"));
        client.put(file, QStringLiteral("0_0.jpg"));
        // Woken by every event of the client, so this ends the moment it is done.
        const QDeadlineTimer deadline(5000);
        while (!finished && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    // The client has said goodbye (or given up): whatever the server still waits for, it ends.
    server.finish();
}

} // namespace VFuzz
