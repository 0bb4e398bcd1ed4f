// The FTP target a turntable output is deployed to, with the two deployment choices.
#pragma once
#include <QString>

#include <cstdint>

struct VVRFtpSettings {
    QString host;
    QString username;
    QString password;
    QString remoteRoot = QStringLiteral("/");
    uint16_t port = 21;
    // Ask before uploading a finished output.
    bool confirm = true;
    // Write the HTML code that embeds the output in another page.
    bool generateTag = true;
};
