// Writes engine/render/tvk_microfacet_albedo_data.cpp: the GGX albedo tables computed by
// quadrature, as source. Run it after changing the quadrature or the tables' nodes:
//   build/release/engine/tools/tvkalbedo > engine/render/tvk_microfacet_albedo_data.cpp
// (the engine test MicrofacetAlbedo.BuiltInTablesAreTheQuadrature says when it is due).
#include <cstdio>
#include <vector>

#include "render/tvk_microfacet_albedo_tables.h"

namespace
{

using namespace tvk_albedo_tables;

const char* const kNames[kTableCount] = {"white conductor", "coat", "dielectric from outside",
                                         "dielectric from inside", "sheen"};

// Floats as %.9g: read back, each is the same float.
void print_values(const std::vector<float>& values)
{
    for (size_t n = 0; n < values.size(); ++n)
        std::printf("%s%.9g%s", n % 8 == 0 ? "     " : " ", double(values[n]),
                    n + 1 == values.size() ? "\n" : (n % 8 == 7 ? ",\n" : ","));
}

void print_array(const char* declaration, const std::vector<float>* tables, int count)
{
    std::printf("%s = {\n", declaration);
    for (int t = 0; t < count; ++t) {
        std::printf("    // %s\n    {\n", kNames[t]);
        print_values(tables[t]);
        std::printf("    },\n");
    }
    std::printf("};\n\n");
}

} // namespace

int main()
{
    const Computed c = compute();
    std::printf("// GGX albedo tables by quadrature, written by tools/tvkalbedo.cpp: do not edit.\n"
                "#include \"render/tvk_microfacet_albedo_tables.h\"\n\n"
                "namespace tvk_albedo_tables\n{\n\n// clang-format off\n");
    print_array("const float built_in_e[kTableCount][kEta * kRough * kMu]", c.e, kTableCount);
    print_array("const float built_in_average[kTableCount][kEta * kRough]", c.average, kTableCount);
    std::printf("const float built_in_fresnel_average[kFresnel] = {\n");
    print_values(c.fresnel_average);
    std::printf("};\n// clang-format on\n\n} // namespace tvk_albedo_tables\n");
    return 0;
}
