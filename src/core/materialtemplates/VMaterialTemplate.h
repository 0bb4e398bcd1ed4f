// A material template: rules that map the scene's materials (by material or node name) to
// library materials. The rule editor and the ".vmt" files fill it.
#pragma once
#include <QString>

#include <vector>

struct VMaterialTemplateRule {
    enum Flag : int {
        MatchNodeName = 1,     // the source is compared with node names
        MatchMaterialName = 2, // the source is a wildcard pattern over material names
    };
    QString source; // name or wildcard pattern
    QString target; // name of the material to apply
    int flags = 0;
};

class VMaterialTemplate
{
  public:
    QString folder;                           // where the template's material files ("*.mtl") are
    std::vector<VMaterialTemplateRule> rules; // in order; the last one is the default mapping
};
