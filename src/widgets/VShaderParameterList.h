// The (display name, entry) pairs a parameter editor is built from; the entries belong
// to the material's editable copy and are written in place.
#pragma once
#include <QList>
#include <QPair>
#include <QString>

struct tvkShader_edit_parm;
class QByteArray;

using VShaderParameterList = QList<QPair<QString, tvkShader_edit_parm*>>;

// The value kinds the parameter editors know; every other engine type is Other.
enum class VParameterKind { Color, Float, Int, Bool, String, Other };

VParameterKind parameterKind(const tvkShader_edit_parm* entry);

// Typed views of an entry's value bytes.
float* parameterFloat(tvkShader_edit_parm* entry);
int* parameterInt(tvkShader_edit_parm* entry);
// A colour's three floats (red, green, blue).
float* parameterColor(tvkShader_edit_parm* entry);
// A bool parameter keeps its value in the first byte.
bool* parameterBool(tvkShader_edit_parm* entry);
// A string entry's text as UTF-8 (empty when it holds none).
QString parameterString(const tvkShader_edit_parm* entry);
// Replaces a string entry's own engine-heap copy: the old text is freed, the new one is a
// fresh copy. Entries of other kinds are left alone.
void setParameterString(tvkShader_edit_parm* entry, const QByteArray& utf8);
// A file name looked up on the engine's search paths; empty when it is not found there.
QString findOnEngineSearchPath(const QString& name);
