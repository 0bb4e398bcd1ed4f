// The scene icon stored in a scene file: "icon" lines among its first ten lines, each holding
// the hexadecimal bytes of '0' followed by an image file.
#pragma once
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>

#include <functional>

// The image an "icon" line carries, or a null image. Characters from the eighth on, cut before
// a "//" after the first character, are read as hexadecimal digits (others are skipped); the
// bytes must start with '0' and the rest must load as an image.
QImage sceneIconFromLine(const QByteArray& line);

// Reads the first ten lines of the scene file and hands every icon image found to `found`,
// which returns false to stop reading. `stopRequested` is asked before each line. False when
// the file cannot be opened.
bool readSceneIcons(const QString& path, const std::function<bool()>& stopRequested,
                    const std::function<bool(const QImage&)>& found);

// The first icon stored in the scene file, or a null pixmap when the file cannot be read, has
// no icon line, or no line holds a picture of the scene-icon form.
QPixmap readSceneIcon(const QString& path);
