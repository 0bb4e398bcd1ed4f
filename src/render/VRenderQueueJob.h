// One job of the local render queue: a job scene in the queue folder and its entry in "q.xml".
#pragma once
#include <QString>
#include <QStringList>

struct VRenderQueueJob {
    enum Type { Image = 1, Animation = 2, Turntable = 16 };

    // Absolute path of the job scene, native separators; the job's key.
    QString file;
    QString output;
    QString video_output;
    QStringList textures;
    qint32 turntable_frames = -1;
    qint32 type = Image;
    bool enabled = true;
    bool create_video = false;
    bool save_frames = false;
    bool use_max_time = false;
    qint32 total_frames = -1;
    // FTP target of a turntable job; the password lives only in memory (never in "q.xml").
    QString vrFTPHost;
    QString vrFTPPort;
    QString vrFTPRemoteRoot;
    QString vrFTPUsername;
    QString vrFTPPassword;
};
