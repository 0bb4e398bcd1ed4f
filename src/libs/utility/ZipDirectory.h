// A look at a zip archive's central directory before the zip library is let loose on it.
//
// The library walks the directory record by record and trusts each record's name, extra-field
// and comment lengths. A record whose lengths run past the end of the file sends it reading
// beyond the end one byte at a time (tens of thousands of failing reads for one record of a
// 1 KB file). The check finds the directory where the library finds it, walks it the same way
// reading only the fixed part of each record, and refuses an archive with a record that does
// not lie inside the directory. Its work grows with the number of records, never with what
// the records claim.
#pragma once
#include <QString>

class QIODevice;

namespace ZipDirectory
{

// Why the archive on device (open for reading, seekable) cannot be read safely, or an empty
// text when its directory is sound.
QString problem(QIODevice& device);

} // namespace ZipDirectory
