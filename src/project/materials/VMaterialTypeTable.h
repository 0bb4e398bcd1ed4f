// The material types the editor's "Type:" list offers: (label, type key) rows, headings with
// an empty key. Built once per process on the first request; the two optional rows follow the
// configuration of that moment.
#pragma once
#include <QPair>
#include <QString>
#include <QVector>

using VMaterialTypeRow = QPair<QString, QString>;

const QVector<VMaterialTypeRow>& material_type_table();

// What the editor offers for a base shader: light types only "Properties", the cut-away
// "Properties" and "Labels", every other type all three tabs.
bool material_type_is_light(const QString& key);
bool material_type_has_textures(const QString& key);
bool material_type_has_labels(const QString& key);
// The label shown for a type key missing from the table.
QString material_type_label_of_unknown(const QString& key);
