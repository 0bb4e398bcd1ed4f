/*
 * Supplies the rows of the editor's type list and answers questions about single type keys. The
 * table is put together in display order from fixed rows, two configuration-dependent rows and two
 * headings, then kept in a function-local static that later calls share. The key predicates and
 * the fallback label compare strings directly and never consult the table, so a new light type has
 * to be added both to the rows and to material_type_is_light.
 */
#include "VMaterialTypeTable.h"

#include "VConfigurationContext.h"
#include "VContext.h"

#include <QCoreApplication>

namespace
{

QString editPageText(const char* text)
{
    // Labels are translated here, while the table is being built, so translators must be installed
    // before the first request; rows already stored keep their text after a language change.
    return QCoreApplication::translate("VMaterialEditPage", text);
}

QVector<VMaterialTypeRow> buildTable()
{
    const VConfigurationContext* configuration = VContext::instance()->configuration();
    // A null configuration counts as both flags off, which leaves out General and Cut Away and
    // gives 27 rows, headings included; with both flags on there are 29.
    const bool advanced = configuration && configuration->showAdvancedMaterials;
    const bool experimental = configuration && configuration->experimental;
    QVector<VMaterialTypeRow> rows = {
        {editPageText("Advanced"), "tvk_advanced"}, {editPageText("Anisotropic"), "tvk_anisotropic"},
        {editPageText("Dielectric"), "tvk_glass"},  {editPageText("Diffuse"), "tvk_diffuse"},
        {editPageText("Emissive"), "tvk_emissive"}, {editPageText("Gem"), "tvk_gem"},
    };
    // General lands at index 6, between Gem and Glass, and pushes later rows down by one, so find
    // a row by its key and not by a fixed position.
    if (advanced)
        rows.append({editPageText("General"), "tvk_general"});
    rows +=
        {{editPageText("Glass"), "tvk_window_glass"},
         {editPageText("Leather"), "tvk_leather"},
         {editPageText("Liquid"), "tvk_liquid"},
         {editPageText("Metallic Paint"), "metallic_paint"},
         {editPageText("Metal"), "tvk_metal"},
         {editPageText("Paint"), "tvk_paint"},
         {editPageText("Plastic"), "tvk_plastic"},
         {editPageText("Solid Glass"), "tvk_glass_simple"},
         {editPageText("Thin Film"), "tvk_thinfilm"},
         {editPageText("Translucent"), "tvk_translucent"},
         {editPageText("Velvet"), "tvk_velvet"},
         {QStringLiteral("--- ") + editPageText("Special Materials") + QStringLiteral(" ---"), QString()}};
    if (experimental)
        rows.append({editPageText("Cut Away"), "tvk_cutaway"});
    rows += {
        {editPageText("Flat"), "tvk_constant"},
        {editPageText("Ground"), "tvk_ground"},
        {editPageText("Toon"), "tvk_toon"},
        {editPageText("Wireframe"), "show_wireframe"},
        {editPageText("Xray"), "tvk_xray"},
        {QStringLiteral("--- ") + editPageText("Light Source Materials") + QStringLiteral(" ---"), QString()},
        {editPageText("Point Light Diffuse"), "tvk_point_light"},
        {editPageText("Point Light IES Profile"), "tvk_ies_light"},
        {editPageText("Area Light Diffuse"), "tvk_mesh_light"}};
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
    // The test works by exclusion: a key this code does not know still gets textures and labels.
    return !material_type_is_light(key) && key != QLatin1String("tvk_cutaway");
}

bool material_type_has_labels(const QString& key)
{
    return !material_type_is_light(key);
}

// Covers two types that have parameter labels but no row in the type list; any other key comes
// back unchanged and untranslated.
QString material_type_label_of_unknown(const QString& key)
{
    if (key == QLatin1String("pellamy_paint"))
        return editPageText("Corvex Paint");
    if (key == QLatin1String("tvk_weltform_plastic"))
        return editPageText("Welt-Form Plastic");
    return key;
}
