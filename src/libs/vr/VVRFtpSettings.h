// The values of one FTP deployment of a turntable output: the server, the login, the remote
// folder the output folder goes under, and the two choices that shape the deployment dialog.
#pragma once
#include <QString>

#include <cstdint>

struct VVRFtpSettings {
    QString host;
    QString username;
    // Sent as typed; never written to a log.
    QString password;
    QString remoteRoot = QStringLiteral("/");
    uint16_t port = 21;
    // Ask before uploading a finished output.
    bool confirm = true;
    // Offer the HTML code that embeds the uploaded output in another page.
    bool genTag = true;
};
