#pragma once

#include <QList>
#include <QString>

// One configured library folder.
struct VFolderEntry {
    QString path; // native separators
    bool readOnly = false;
    bool isDefault = false; // the list's default folder (the first one marked wins)

    friend bool operator==(const VFolderEntry&, const VFolderEntry&) = default;
};

using VFolderList = QList<VFolderEntry>;
