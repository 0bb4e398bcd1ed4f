#include "VMaterialTypeTable.h"

#include "VConfigurationContext.h"
#include "VContext.h"

#include <QCoreApplication>

namespace
{

QString tr(const char* text)
{
    return QCoreApplication::translate("VMaterialEditPage", text);
}

QVector<VMaterialTypeRow> buildTable()
{
    const VConfigurationContext* configuration = VContext::instance()->configuration();
    const bool advanced = configuration && configuration->showAdvancedMaterials;
    const bool experimental = configuration && configuration->experimental;
    QVector<VMaterialTypeRow> rows = {
        {tr("Advanced"), "tvk_advanced"}, {tr("Anisotropic"), "tvk_anisotropic"},
        {tr("Dielectric"), "tvk_glass"},  {tr("Diffuse"), "tvk_diffuse"},
        {tr("Emissive"), "tvk_emissive"}, {tr("Gem"), "tvk_gem"},
    };
    if (advanced)
        rows.append({tr("General"), "tvk_general"});
    rows += {{tr("Glass"), "tvk_window_glass"},
             {tr("Leather"), "tvk_leather"},
             {tr("Liquid"), "tvk_liquid"},
             {tr("Metallic Paint"), "metallic_paint"},
             {tr("Metal"), "tvk_metal"},
             {tr("Paint"), "tvk_paint"},
             {tr("Plastic"), "tvk_plastic"},
             {tr("Solid Glass"), "tvk_glass_simple"},
             {tr("Thin Film"), "tvk_thinfilm"},
             {tr("Translucent"), "tvk_translucent"},
             {tr("Velvet"), "tvk_velvet"},
             {QStringLiteral("--- ") + tr("Special Materials") + QStringLiteral(" ---"), QString()}};
    if (experimental)
        rows.append({tr("Cut Away"), "tvk_cutaway"});
    rows += {{tr("Flat"), "tvk_constant"},
             {tr("Ground"), "tvk_ground"},
             {tr("Toon"), "tvk_toon"},
             {tr("Wireframe"), "show_wireframe"},
             {tr("Xray"), "tvk_xray"},
             {QStringLiteral("--- ") + tr("Light Source Materials") + QStringLiteral(" ---"), QString()},
             {tr("Point Light Diffuse"), "tvk_point_light"},
             {tr("Point Light IES Profile"), "tvk_ies_light"},
             {tr("Area Light Diffuse"), "tvk_mesh_light"}};
    return rows;
}

} // namespace

const QVector<VMaterialTypeRow>& material_type_table()
{
    static const QVector<VMaterialTypeRow> table = buildTable();
    return table;
}

bool material_type_is_light(const QString& key)
{
    return key == QLatin1String("tvk_point_light") || key == QLatin1String("tvk_ies_light") ||
           key == QLatin1String("tvk_mesh_light");
}

bool material_type_has_textures(const QString& key)
{
    return !material_type_is_light(key) && key != QLatin1String("tvk_cutaway");
}

bool material_type_has_labels(const QString& key)
{
    return !material_type_is_light(key);
}

QString material_type_label_of_unknown(const QString& key)
{
    if (key == QLatin1String("pellamy_paint"))
        return tr("Corvex Paint");
    if (key == QLatin1String("tvk_weltform_plastic"))
        return tr("Welt-Form Plastic");
    return key;
}
