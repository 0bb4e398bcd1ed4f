// One row of a material template: what it matches and the material it gives.
#pragma once
#include <QString>

struct VMaterialTemplateMapping {
    enum Flag : int {
        PartName = 1,     // src is compared with node names
        MaterialName = 2, // src is a wildcard pattern over the original material names
    };
    QString src; // a name or wildcard pattern; "*" alone marks the catch-all row
    QString dst; // the new material's name; empty assigns nothing
    int flag = PartName;

    bool isCatchAll() const { return src == QLatin1String("*"); }
    bool operator==(const VMaterialTemplateMapping&) const = default;
};
