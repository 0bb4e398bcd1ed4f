// Small texts shown to the user: sizes, durations, operating-system names, file names.
#pragma once
#include <QString>
#include <QtGlobal>

// "1.5 KB": the largest of B, KB, MB, GB (powers of 1024) that the count reaches.
QString formatByteSize(qint64 bytes, int decimals);
// "1h 2m 3s"; below or at one second "999ms". A unit is split off only when the time is
// strictly longer than it, so exactly 1000 ms reads "1000ms" and 60000 ms "60s".
QString formatDuration(qint64 milliseconds);

// Operating-system kinds of osDisplayName.
enum VOsKind { VOsWindows = 0, VOsMac = 1, VOsLinux = 2 };
// Kind of the running system; writes its version code (0 where the kind has none).
int currentOs(int& versionCode);
// "Windows 7 64 bit", "Linux  64 bit" (no version name on Linux).
QString osDisplayName(int kind, int versionCode, int bits);
int pointerBits();
int roundHalfUp(float value);

// Base name (up to the first dot) of a path with either kind of separator; with the
// suffix, the complete suffix after the first dot is appended again.
QString baseFileName(const QString& path, bool withSuffix);
