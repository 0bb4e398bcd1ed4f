// A folder that holds material templates, one sub-folder per template.
#pragma once
#include <QString>

struct VMaterialTemplateFolder {
    QString path;
    bool readOnly = false;
    bool operator==(const VMaterialTemplateFolder&) const = default;
};
