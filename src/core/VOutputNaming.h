// Names of what the render dialog writes: numbered still-image names, the extension of each
// image and video format, and frame-name templates made safe for the render API.
#pragma once
#include <QString>

// ".tif", ".exr", ".png" or ".jpg" for an image format code (unknown codes are JPEG).
QString outputExtension(int outputType);
// ".avi", ".mov", ".mp4" or ".flv" for a video format code (unknown codes are AVI).
QString videoExtension(int videoFormat);

// "<base>.<counter><extension>": the base is the name up to its first dot.
QString numberedOutputName(const QString& fileName, int outputType, int counter);
// The next numbered name of the render context's record, with the configuration's image
// counter (incremented first when `advance`). A name the user typed is not numbered: it comes
// back as typed (typedOutputName) and the counter stays. Empty without a record or a
// configuration.
QString nextOutputFileName(bool advance);
// The still image's name for the scene the record names now (its file_name holds the scene's
// path): `kept`, the name the record had, while it is a numbered name of that scene in the
// record's format, else the name of the current number (nextOutputFileName without advancing).
// The counter moves on only while the name is taken in `folder`, so no number is skipped and a
// scene keeps its name until something is written under it. A typed name comes back as typed.
QString freeOutputFileName(const QString& kept, const QString& folder);
// A typed name for `outputType`: an image extension it ends in becomes the format's, any other
// name stays as it is.
QString typedOutputName(const QString& fileName, int outputType);
// The image format code a name's extension stands for ("bearing.PNG": PNG; ".tif" is TIFF
// 8 bit), -1 for a name without an image extension.
int outputTypeOfName(const QString& fileName);

// The frame-name template for `outputType`, read as the render API reads templates: the
// first frame number ('%', flags, at most two width digits, 'd') and "%%" stay, every other
// '%' is doubled so that it is written as it stands, a name without a frame number gets
// ".%d", and the format's extension replaces a known image extension. A template this gave
// comes back unchanged.
QString framesFileNamePattern(const QString& pattern, int outputType);
