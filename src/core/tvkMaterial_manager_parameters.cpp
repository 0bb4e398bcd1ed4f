// Base-shader parameters of the edited material: colours and their names, metadata entries
// in the attribute text, the parameters as XML, renaming, and the previous-material memory.
#include "VContext.h"
#include "tvkMaterial_edit_values.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_material.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>
#include <QXmlStreamWriter>

#include <cstring>
#include <mutex>

using namespace edit_values;

namespace
{

// Three semicolons part the entries, so a value may still hold single ones inside: "x;y" is stored
// and read back whole.
const QString kSeparator = QStringLiteral(";;;");

// The key of an entry: its text before the first "=" (the whole entry when it has none).
QString entry_key(const QString& entry)
{
    const qsizetype equals = entry.indexOf(QLatin1Char('='));
    return equals < 0 ? entry : entry.left(equals);
}

// Whether "key=value" reads back as the same pair from the joined text: a separator, an
// "=" or a ";" next to a separator would cut it elsewhere.
bool storable_entry(const QString& key, const QString& value)
{
    // Keys are held to a stricter rule than values: even one ";" is refused, and an empty key
    // would leave an entry starting with "=".
    if (key.isEmpty() || key.contains(QLatin1Char('=')) || key.contains(QLatin1Char(';')))
        return false;
    // A value "x;" followed by the entry "b=1" would join to "x;;;;b=1". The split takes the first
    // three semicolons, so the next entry would come back as ";b=1" and its key "b" would be lost.
    return !value.contains(kSeparator) && !value.contains(QLatin1Char('=')) &&
           !value.startsWith(QLatin1Char(';')) && !value.endsWith(QLatin1Char(';'));
}

} // namespace

// Entries match by their whole key: "a" finds "a=2" in "ab=1;;;a=2", never "ab=1".
QString tvkMaterial_manager::metadata(const char* key) const
{
    if (!base_edit || !key)
        return QString();
    const QString wanted = QString::fromUtf8(key);
    const QStringList entries =
        QString::fromUtf8(base_edit->attributes.c_str()).split(kSeparator, Qt::SkipEmptyParts);
    // The first match wins. For "a=2" and key "a", mid(2) skips the key and its "=" and gives "2".
    // An entry that is only "a" gives an empty string, the same as a key that is not there.
    for (const QString& entry : entries)
        if (entry_key(entry) == wanted)
            return entry.mid(wanted.size() + 1);
    return QString();
}

// Rewrites the whole attribute text: every entry with this key is dropped and the new one goes to
// the end, so setting a to 3 in "a=1;;;b=2" gives "b=2;;;a=3". Duplicates of the key collapse into
// one. The key is checked even when the value is empty, so a removal with a bad key is refused
// too.
bool tvkMaterial_manager::set_metadata(const char* key, const QString& value)
{
    if (!base_edit || !key)
        return false;
    const QString wanted = QString::fromUtf8(key);
    if (!storable_entry(wanted, value)) {
        tvk_warning("Metadata \"%s\" is not stored: keys may not hold \"=\" or \";\", values not \";;;\" or "
                    "\"=\", nor begin or end with \";\"\n",
                    key);
        return false;
    }
    QStringList kept;
    for (const QString& entry :
         QString::fromUtf8(base_edit->attributes.c_str()).split(kSeparator, Qt::SkipEmptyParts))
        if (entry_key(entry) != wanted)
            kept << entry;
    if (!value.isEmpty())
        kept << wanted + QLatin1Char('=') + value;
    base_edit->attributes = kept.join(kSeparator).toUtf8().toStdString();
    return true;
}

// Changes the edit in memory only; the engine gets the colour when the tree is next written back
// through commit_edit or rebuild_composite.
bool tvkMaterial_manager::set_color(const char* name, float r, float g, float b, const QString& colorName)
{
    if (!material_edit || !base_edit) {
        tvk_error("No material assigned!\n");
        return false;
    }
    float* color = name ? color_of(find(base_edit, name)) : nullptr;
    if (!color)
        return false;
    color[0] = r;
    color[1] = g;
    color[2] = b;
    // The colour's name is kept as metadata under the parameter's own name, for example
    // "diffuse=Red". An empty name leaves the attribute text alone.
    if (!colorName.isEmpty())
        set_metadata(name, colorName);
    return true;
}

// Ownership is decided by address: the entry must lie inside the parameter array of one of the
// edits searched. The pointer itself is not read here, which is why the setters below call this
// before they look at the entry's type. Parameters of the composite and of the bump wrapper are
// not searched.
bool tvkMaterial_manager::holds_entry(const tvkShader_edit_parm* entry) const
{
    // The range is half open: with 5 entries, indexes 0 to 4 match and the end pointer does not.
    const auto in = [entry](const tvkShader_edit* edit) {
        return edit && !edit->entries.empty() && entry >= edit->entries.data() &&
               entry < edit->entries.data() + edit->entries.size();
    };
    if (!entry || !material_edit)
        return false;
    if (in(base_edit))
        return true;
    for (const tvkMaterial_texture* record : {&color_map, &specular_map, &bump_map, &opacity_map})
        if (in(record->edit) || in(record->procedural_edit))
            return true;
    for (const tvkMaterial_texture& label : labels)
        if (in(label.edit) || in(label.procedural_edit))
            return true;
    return false;
}

bool tvkMaterial_manager::set_parameter_color(tvkShader_edit_parm* entry, float r, float g, float b)
{
    // color_of is reached only for an entry that belongs to this material, so a null or foreign
    // pointer ends as false without being read.
    float* color = holds_entry(entry) ? color_of(entry) : nullptr;
    if (!color)
        return false;
    color[0] = r;
    color[1] = g;
    color[2] = b;
    return true;
}

bool tvkMaterial_manager::set_parameter_float(tvkShader_edit_parm* entry, float value)
{
    if (!holds_entry(entry) || entry->type != tvkFLOAT)
        return false;
    // The value lives in untyped storage, so its bytes are copied in. The type test above
    // guarantees that the slot is meant for a float.
    std::memcpy(entry->value, &value, sizeof value);
    return true;
}

bool tvkMaterial_manager::set_parameter_int(tvkShader_edit_parm* entry, int value)
{
    if (!holds_entry(entry) || entry->type != tvkINT)
        return false;
    // Fixes the stored width at 32 bits, the width write_parameters_xml reads back.
    const int32_t stored = value;
    std::memcpy(entry->value, &stored, sizeof stored);
    return true;
}

bool tvkMaterial_manager::set_parameter_bool(tvkShader_edit_parm* entry, bool value)
{
    if (!holds_entry(entry) || entry->type != tvkBOOLEAN)
        return false;
    const bool stored = value;
    std::memcpy(entry->value, &stored, sizeof stored);
    return true;
}

bool tvkMaterial_manager::set_parameter_text(tvkShader_edit_parm* entry, const QByteArray& utf8)
{
    if (!holds_entry(entry) || entry->type != tvkSTRING)
        return false;
    // For a string the storage holds a char pointer, not the characters, so the address of that
    // pointer is passed on. No length goes with it: the text ends at its first zero byte.
    write_string(reinterpret_cast<char**>(entry->value), utf8.constData());
    return true;
}

// The pointers lead into the base shader's own parameter array. They must not be kept once that
// base is replaced or released, as by set_shader, edit_material or an undo.
std::vector<tvkShader_edit_parm*> tvkMaterial_manager::color_parameters() const
{
    std::vector<tvkShader_edit_parm*> colors;
    if (!material_edit || !base_edit)
        return colors;
    for (tvkShader_edit_parm& entry : base_edit->entries)
        if (entry.type == tvkCOLOR)
            colors.push_back(&entry);
    return colors;
}

void tvkMaterial_manager::write_parameters_xml(QXmlStreamWriter& writer) const
{
    if (!material_edit || !base_edit) {
        qWarning() << "No material assigned!";
        return;
    }
    writer.writeStartElement(QStringLiteral("parameters"));
    for (const tvkShader_edit_parm& entry : base_edit->entries) {
        writer.writeStartElement(QStringLiteral("parameter"));
        writer.writeAttribute(QStringLiteral("name"), QString::fromUtf8(entry.name));
        // QString::number keeps six significant digits by default, so 0.12345678 is written as
        // 0.123457.
        const auto number = [&](const char* attribute, float value) {
            writer.writeAttribute(QLatin1String(attribute), QString::number(value));
        };
        int32_t whole = 0;
        std::memcpy(&whole, entry.value, sizeof whole);
        switch (entry.type) {
        case tvkCOLOR: {
            const auto* rgb = reinterpret_cast<const float*>(entry.value);
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("tvkCOLOR"));
            number("red", rgb[0]);
            number("green", rgb[1]);
            number("blue", rgb[2]);
            break;
        }
        case tvkFLOAT:
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("tvkFLOAT"));
            number("value", *reinterpret_cast<const float*>(entry.value));
            break;
        case tvkINT:
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("tvkINT"));
            writer.writeAttribute(QStringLiteral("value"), QString::number(whole));
            break;
        case tvkBOOLEAN:
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("tvkBOOLEAN"));
            writer.writeAttribute(QStringLiteral("value"),
                                  whole ? QStringLiteral("true") : QStringLiteral("false"));
            break;
        case tvkSTRING: {
            // A string parameter may have no text at all; it is then written as an empty value.
            const char* text = *reinterpret_cast<char* const*>(entry.value);
            writer.writeAttribute(QStringLiteral("type"), QStringLiteral("tvkSTRING"));
            writer.writeAttribute(QStringLiteral("value"), QString::fromUtf8(text ? text : ""));
            break;
        }
        // A parameter of another type still gets its element, with the name but neither type nor
        // value.
        default:
            break;
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

bool tvkMaterial_manager::rename_material(const char* name, bool force)
{
    tvkMaterial* material = material_edit ? material_edit->material : nullptr;
    if (!material || !name || !api)
        return false;
    // Tested before the lookup below, so keeping the current name succeeds without being taken for
    // a clash with itself.
    if (material->name == name)
        return true;
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    // Without force, a name already used in the scene is refused. The check is skipped when there
    // is no scene manager.
    if (!force && scene && scene->uses_material_named(QByteArray(name)))
        return false;
    // The rename changes the engine's scene, so the API stays locked until the method returns.
    std::lock_guard batch(*api);
    tvk_material_rename(api->scene(), material, name);
    return true;
}

// Must be called before the switch, since it records the material still open. Only an empty
// history takes an entry: with 3 open, moving to 7 stores 3, and moving on from 7 to 9 keeps 3, so
// a restore goes back to where the run began.
void tvkMaterial_manager::remember_material(int materialId)
{
    const int current = material_id();
    if (history.empty() && material_edit && current != materialId)
        history.push_back({current, object_id});
}

void tvkMaterial_manager::restore_previous_material()
{
    if (history.empty())
        return;
    // Copied, not referenced, because pop_back destroys the element. Removing it also lets the
    // next remember_material record again.
    const HistoryEntry previous = history.back();
    history.pop_back();
    edit_material(previous.materialId, previous.objectId);
}

void tvkMaterial_manager::clear_material_history()
{
    history.clear();
}
