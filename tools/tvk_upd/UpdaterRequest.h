// What the main window asks of the updater: the arguments of an update check, checked, and
// the proxy credentials taken out of the owner-only file the window wrote for them.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

struct UpdaterRequest {
    QByteArray summary; // the system summary, decoded from its hexadecimal text
    bool automatic = false;
    int proxyType = 0; // a QNetworkProxy type number
    QString proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QByteArray proxyPassword;
    QString credentialsFile; // empty when none was named

    // Reads the arguments (without the program name); false with a message on a bad one.
    bool parse(const QStringList& arguments, QString& error);
    // Reads the user name and password from the credentials file and deletes the file. Only a
    // regular file named as the window names them ("tvk_upd_*.cred") is read and deleted;
    // false with a message otherwise. Nothing of the file's content goes into the message.
    bool takeCredentials(QString& error);
    // Overwrites the password in memory.
    void forgetPassword();
};
