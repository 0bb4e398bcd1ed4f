#pragma once
#include <QPixmap>
#include <QString>

// One library item handed to the cloud-sharing plug-in's upload dialog.
struct VUploadRecord {
    int type = 0; // the shared-object type: 0 material, 1 backplate, 2 texture, 3 environment
    QString name;
    QString path; // the file to send
    QPixmap thumbnail;
};
