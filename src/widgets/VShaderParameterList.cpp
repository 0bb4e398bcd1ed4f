/*
 * Reads and writes the values of engine parameter entries for the editor widgets, and resolves
 * file names through the engine. An entry's type decides how its value bytes are read. The numeric
 * accessors return pointers straight into those bytes, while the string functions treat them as
 * holding a char pointer.
 */
#include "VShaderParameterList.h"

#include "base/tvk_types.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_memory.h"
#include "tvkShader_edit_parm.h"

#include <QByteArray>

#include <cstring>

VParameterKind parameterKind(const tvkShader_edit_parm* entry)
{
    // A null entry becomes type -1 and ends as Other, so the string functions need no null check
    // of their own.
    switch (entry ? entry->type : -1) {
    case tvkCOLOR:
        return VParameterKind::Color;
    case tvkFLOAT:
        return VParameterKind::Float;
    case tvkINT:
        return VParameterKind::Int;
    case tvkBOOLEAN:
        return VParameterKind::Bool;
    case tvkSTRING:
        return VParameterKind::String;
    default:
        return VParameterKind::Other;
    }
}

// The kind is not checked here: the caller asks parameterKind first and passes a non-null entry.
float* parameterFloat(tvkShader_edit_parm* entry)
{
    return reinterpret_cast<float*>(entry->value);
}

int* parameterInt(tvkShader_edit_parm* entry)
{
    return reinterpret_cast<int*>(entry->value);
}

float* parameterColor(tvkShader_edit_parm* entry)
{
    return reinterpret_cast<float*>(entry->value);
}

bool* parameterBool(tvkShader_edit_parm* entry)
{
    return reinterpret_cast<bool*>(entry->value);
}

QString parameterString(const tvkShader_edit_parm* entry)
{
    if (parameterKind(entry) != VParameterKind::String)
        return QString();
    const char* text = nullptr;
    std::memcpy(&text, entry->value, sizeof text);
    return text ? QString::fromUtf8(text) : QString();
}

void setParameterString(tvkShader_edit_parm* entry, const QByteArray& utf8)
{
    if (parameterKind(entry) != VParameterKind::String)
        return;
    char* old = nullptr;
    std::memcpy(&old, entry->value, sizeof old);
    // One byte more than the text for the closing zero: "oak" takes four. The old text is freed
    // last, after the entry points to the copy.
    auto* copy = static_cast<char*>(tvk_malloc(size_t(utf8.size()) + 1));
    std::memcpy(copy, utf8.constData(), size_t(utf8.size()));
    copy[utf8.size()] = '\0';
    std::memcpy(entry->value, &copy, sizeof copy);
    tvk_free(old);
}

QString findOnEngineSearchPath(const QString& name)
{
    char found[1024] = {};
    const QByteArray local = name.toLocal8Bit();
    if (!tvk_fpath(local.constData(), found, sizeof found))
        return QString();
    return QString::fromLocal8Bit(found);
}
