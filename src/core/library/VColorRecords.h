// The records of colour group files and colour packages: QDataStream, big-endian, the Qt 4.8
// stream version. A colour record is a QString name followed by the VColor record; a group
// record is the name, the colour count and colours, the subgroup count and subgroups.
#pragma once
#include <QString>

#include <functional>

class QDataStream;
class VColor;
class VColorLibraryGroup;
class VColorLibraryItem;

namespace VColorRecords
{

// Deeper nesting than this is taken as a damaged file (a record of a few bytes per level
// would otherwise let a small file exhaust the stack).
constexpr int kMaxGroupDepth = 256;

void writeColor(QDataStream& stream, const QString& name, const VColor& color);
// False when the stream ran out or held nonsense; name and color are then unspecified.
bool readColor(QDataStream& stream, QString& name, VColor& color);

void writeGroup(QDataStream& stream, const VColorLibraryGroup& group);
// Reads the group's record into it: its name, colours and subgroups (each subgroup given the
// group's flags). False when the record is cut short or damaged; what was read stays in the
// group for the caller to delete.
bool readGroup(QDataStream& stream, VColorLibraryGroup& group, int depth = 0);

enum class WriteResult { Written, OpenFailed, WriteFailed };
// Writes a file through a temporary file beside it that replaces the file only once every
// byte is written, so a failure leaves the old file as it was.
WriteResult writeFile(const QString& path, const std::function<void(QDataStream&)>& write);

} // namespace VColorRecords
