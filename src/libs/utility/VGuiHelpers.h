// Small shared helpers of the windows: button icons from image files, divider lines and dropped
// locations.
#pragma once
#include <QIcon>
#include <QList>
#include <QUrl>

class QFrame;
class QMimeData;

// The icon of a flat tool button: `normal` for the normal state, `hover` for the active
// (hovered) mode, and `checked`, when given, for the checked state. Paths are used as given,
// as a rule resources of the program.
QIcon iconFromFiles(const char* normal, const char* hover, const char* checked = nullptr);

// A thin horizontal line between the sections of a panel.
QFrame* dividerLine();

// The URLs of drag data; when it carries none, every part of its text between line breaks
// and white space that makes a valid URL, in order.
QList<QUrl> urlsFromMimeData(const QMimeData* data);
