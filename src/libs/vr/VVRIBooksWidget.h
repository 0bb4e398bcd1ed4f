// Packs a finished turntable output as an HTML widget bundle <folder>/<name>.wdgt for iBooks
// Author: a property list, a preview image and a copy of the output.
#pragma once
#include <QString>

class VVRSettings;

class VVRIBooksWidget
{
  public:
    explicit VVRIBooksWidget(const VVRSettings* settings) : settings(settings) {}

    // True when the property list was written and the output copied. Asks before replacing an
    // existing bundle when the program has windows (a declined replace keeps the old one).
    bool create();

    // The first file "*.<imageExtension>" below folder, a folder's files before its subfolders.
    QString findFirstImage(const QString& folder) const;
    // The bundle's id: name's letters with blanks as single dashes; a default when none is left.
    static QString widgetId(const QString& name);

  private:
    const VVRSettings* settings;
};
