// One configured colour folder as the colour library reads it.
#pragma once
#include <QList>
#include <QString>

struct VColorFolder {
    QString path;
    // Nothing read from this folder is written back.
    bool readOnly = false;
    // Any folder but the default colour folder: its groups are listed apart as shared.
    bool shared = false;

    friend bool operator==(const VColorFolder&, const VColorFolder&) = default;
};

using VColorFolderList = QList<VColorFolder>;
