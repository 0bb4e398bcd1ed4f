// The labels, order and grouping of the known material and procedural types' parameters,
// which the shader parameter panel lays its rows out by.
#pragma once
#include <vector>

enum ParameterGroupKind : int {
    GroupPlain = 0,          // an ordinary row
    GroupRoughness = 1,      // edited together by one roughness editor
    GroupMetalRoughness = 2, // the same, for a metal layer
    GroupDispersion = 3,     // the same, with dispersion
    GroupLightPower = 4,     // edited together by one light power editor
    GroupAdvanced = 5,       // placed in the "Advanced" section
    GroupProjection = 6,     // where the Position group goes
};

struct ParameterLabel {
    const char* typeName;  // null in the terminating entry
    const char* parameter; // parameter name
    const char* label;     // untranslated display label (context "API")
    int group;             // ParameterGroupKind
};

// The process-wide table, empty until buildParameterLabelTable fills it; it ends with an
// entry whose typeName is null.
extern std::vector<ParameterLabel> parameterLabelTable;

// Fills the table unless it already holds entries.
void buildParameterLabelTable();

// Index of the first entry of that type and parameter (exact, case-sensitive), or -1.
int findParameterLabel(const char* typeName, const char* parameter);
