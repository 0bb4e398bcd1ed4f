// The (display name, entry) pairs a parameter editor is built from; the entries belong
// to the material's editable copy and are written in place.
#pragma once
#include <QList>
#include <QPair>
#include <QString>

struct tvkShader_edit_parm;

using VShaderParameterList = QList<QPair<QString, tvkShader_edit_parm*>>;

// Typed views of an entry's value bytes.
float* parameterFloat(tvkShader_edit_parm* entry);
int* parameterInt(tvkShader_edit_parm* entry);
