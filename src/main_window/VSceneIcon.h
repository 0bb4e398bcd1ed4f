// The scene icon stored in a scene file: an "icon" line among its first ten lines.
#pragma once
#include <QPixmap>
#include <QString>

// The icon stored in the scene file, or a null pixmap when the file cannot be read, has no
// icon line, or the line holds no picture of the scene-icon form ('0' before the image).
QPixmap readSceneIcon(const QString& path);
