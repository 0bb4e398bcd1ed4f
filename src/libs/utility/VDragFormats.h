// The drag formats the program's windows share: their names and the encoding of their data.
// Every format's data is a data stream of strings written from the start; a single-item format
// holds one string, its "multi-" twin one string per dragged item, in item order.
#pragma once
#include <QByteArray>
#include <QStringList>

class QDataStream;
class QMimeData;
class QString;

namespace VDragFormats
{
inline constexpr char HdriData[] = "vistrel/hdri-data";
inline constexpr char MultiHdriData[] = "vistrel/multi-hdri-data";
inline constexpr char BackplateData[] = "vistrel/backplate-data";
inline constexpr char MultiBackplateData[] = "vistrel/multi-backplate-data";
inline constexpr char TextureData[] = "vistrel/texture-data";
inline constexpr char InternalTextureData[] = "vistrel/internal-texture-data";
inline constexpr char MultiTextureData[] = "vistrel/multi-texture-data";
inline constexpr char MaterialData[] = "vistrel/material-data";
inline constexpr char MultiMaterialData[] = "vistrel/multi-material-data";
inline constexpr char InprojectMaterialData[] = "vistrel/inproject-material-data";
inline constexpr char MultiInprojectMaterialData[] = "vistrel/multi-inproject-material-data";
// The two colour formats beside the table.
inline constexpr char VColorData[] = "vistrel/vcolor";
inline constexpr char MultiVColorData[] = "vistrel/multivcolor";

// The shared table of names, in its fixed order (the colour formats are not in it).
const QStringList& names();

// The strings as the data of a format.
QByteArray encodeStrings(const QStringList& strings);
// The strings of a format's data, read until the data ends. Drag data may come from any
// program: a string whose length does not fit the bytes that remain ends the list there.
QStringList decodeStrings(const QByteArray& bytes);

// Reads one string of a data stream (length in bytes, then UTF-16) only when its length fits
// the bytes left in the stream's device; otherwise false, the stream marked corrupt and the
// string left alone.
bool readString(QDataStream& stream, QString& text);

// Sets the single-item format when there is one string, the multi-item twin when there are
// several (nothing for none).
void writeStrings(QMimeData* data, const QStringList& strings, const char* single, const char* multi);
// The single-item data when present, else the multi-item data; empty when neither is there.
QStringList readStrings(const QMimeData* data, const char* single, const char* multi);

// A material id carried as decimal text; false for anything else (signs and blanks refused
// except a leading minus).
bool parseMaterialId(const QString& text, int& id);
} // namespace VDragFormats
