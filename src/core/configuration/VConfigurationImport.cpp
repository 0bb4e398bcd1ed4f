// The "import" section: the options of the CAD importers.
#include "VConfigurationContext.h"
#include "VConfigurationKey.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using Kind = VConfigurationKey::Kind;
using C = VConfigurationContext;

// The table is built on the first call and shared by every instance, which works because its rows
// hold member pointers and not addresses within one object. Reading takes the names from here and
// writing follows the order of the rows. A member without a row, such as mayaUpVector, is neither
// read nor written.
const C::KeyTable& C::importKeys()
{
    // The kind in a row must fit the type of its member, since it decides which type is taken out
    // of the row. It also sets the text form: includeNurbs, a Bool, is stored as "true" or
    // "false", while retainMaterials, an IntBool, is stored as "1" or "0".
    static const KeyTable keys = {
        {"up_vector", Kind::Int, &C::upVector},
        {"step_up_vector", Kind::Int, &C::stepUpVector},
        {"iges_up_vector", Kind::Int, &C::igesUpVector},
        {"proe_up_vector", Kind::Int, &C::proeUpVector},
        {"fbx_up_vector", Kind::Int, &C::fbxUpVector},
        {"dwg_up_vector", Kind::Int, &C::dwgUpVector},
        {"sketchup_up_vector", Kind::Int, &C::sketchupUpVector},
        {"rhino_up_vector", Kind::Int, &C::rhinoUpVector},
        {"alias_up_vector", Kind::Int, &C::aliasUpVector},
        {"alias_group_by", Kind::Int, &C::aliasGroupBy},
        {"obj_group_by", Kind::Int, &C::objGroupBy},
        {"tessellation_quality", Kind::Float, &C::tessellationQuality},
        {"step_tessellation_quality", Kind::Float, &C::stepTessellationQuality},
        {"iges_tessellation_quality", Kind::Float, &C::igesTessellationQuality},
        {"proe_tessellation_quality", Kind::Float, &C::proeTessellationQuality},
        {"alias_tessellation_quality", Kind::Float, &C::aliasTessellationQuality},
        {"maya_tessellation_quality", Kind::Float, &C::mayaTessellationQuality},
        {"step_use_old_importer", Kind::Bool, &C::stepUseOldImporter},
        {"iges_use_old_importer", Kind::Bool, &C::igesUseOldImporter},
        {"alias_accurate_tessellation", Kind::Bool, &C::aliasAccurateTessellation},
        {"alias_separate_materials", Kind::Bool, &C::aliasSeparateMaterials},
        {"datakit_accurate_tessellation", Kind::Bool, &C::datakitAccurateTessellation},
        {"datakit_separate_materials", Kind::Bool, &C::datakitSeparateMaterials},
        {"include_nurbs", Kind::Bool, &C::includeNurbs},
        {"center_model", Kind::Bool, &C::centerModel},
        {"snap_to_ground", Kind::Bool, &C::snapToGround},
        {"sld_use_new_importer", Kind::Bool, &C::sldUseNewImporter},
        {"solidedge_use_new_importer", Kind::Bool, &C::solidedgeUseNewImporter},
        {"keep_separate_parts", Kind::Bool, &C::keepSeparateParts},
        {"show_import_settings", Kind::Bool, &C::showImportSettings},
        {"geometry_scale", Kind::Int, &C::geometryScale},
        {"geometry_unit", Kind::Int, &C::geometryUnit},
        {"import_action", Kind::Int, &C::importAction},
        {"retain_materials", Kind::IntBool, &C::retainMaterials},
        {"adjust_camera", Kind::IntBool, &C::adjustCamera},
        {"obj_compute_normals", Kind::Bool, &C::objComputeNormals},
    };
    return keys;
}

bool C::readImportSection(QXmlStreamReader& reader)
{
    // An option whose element is absent keeps the value it had before the call, so defaults must
    // be in place first. False means the XML was broken; options read before the break stay
    // changed.
    return VConfigurationRules::readKeys(reader, QStringLiteral("import"), importKeys(), *this);
}

bool C::writeImportSection(QXmlStreamWriter& writer)
{
    // The result is true in every case; a failure to write to the device shows only in the
    // writer's own error state.
    VConfigurationRules::writeKeys(writer, QStringLiteral("import"), importKeys(), *this);
    return true;
}
