// A material template: a folder holding the rule file "NAME.vmt", one "MATERIAL.mtl" per new
// material its rows name and copies of those materials' texture images. Every change is
// written to the rule file by the caller (save); there is no separate save step for the user.
#pragma once
#include "VMaterialTemplateMapping.h"

#include <QString>

#include <map>
#include <string>
#include <utility>
#include <vector>

class tvkRT_api;

class VMaterialTemplate
{
  public:
    enum SourceType : int { PartSource = 1, MaterialSource = 2 };

    explicit VMaterialTemplate(bool readOnly = false);

    QString path; // FOLDER/NAME/NAME.vmt
    std::vector<VMaterialTemplateMapping> mappings;
    int sourceType = MaterialSource;
    bool readOnly = false;

    // The rule file's name without ".vmt".
    QString name() const;
    // The template's own folder (the rule file's folder).
    QString folderPath() const;

    // Appends the rows of the rule file; false when it cannot be opened (nothing changes) or
    // the XML breaks off (the rows read before stay).
    bool load(const QString& filePath);
    // With an API the folder is first brought in line with the rows (collectMaterials). The
    // rule file is replaced whole or not at all.
    bool save(tvkRT_api* api);
    // Writes the ".mtl" of each row's material found in the scene (when not there yet), copies
    // their textures and removes files no row needs any more.
    void collectMaterials(tvkRT_api* api);

    // The flag a new row gets: the source type when it names a kind of match, else 1.
    int newRowFlag() const;
    // Appends a row and keeps one catch-all row, last.
    const VMaterialTemplateMapping& addMapping(const QString& src, const QString& dst);
    void replaceMapping(const QString& oldSrc, const QString& oldDst, const QString& newSrc,
                        const QString& newDst);
    void removeMapping(const QString& src, const QString& dst);
    // Sets the source type and every row's flag to it.
    void setSourceType(int type);
    bool isEmpty() const;

    // Renames the folder and the rule file; false for a refused name or an existing folder.
    bool rename(const QString& newName);
    // Makes this a copy of source in a new folder newName beside the source's folder.
    bool duplicateFrom(const QString& newName, const VMaterialTemplate& source);
    // Appends rows built from the scene: mapping holds (original material name, current name)
    // pairs, parts (material name, part name) for every part with a material. Type 2 maps the
    // original names; type 1 maps the parts wearing each current material (or the original
    // name when no part wears it). Returns the number of rows afterwards.
    int populateFromScene(const std::map<std::string, std::string>& mapping,
                          const std::vector<std::pair<QString, QString>>& parts, int type);

    // A new template FOLDER/NAME/NAME.vmt with an empty rule file, saved with api; null on a
    // refused name or when the folder or the file cannot be made.
    static VMaterialTemplate* create(const QString& folder, const QString& name, tvkRT_api* api);
    // Deletes the files of the rule file's folder, then the folder; false when it stays.
    static bool removeFolder(const QString& ruleFilePath);
    // Whether a name may become a file or folder name inside a template folder: not empty, not
    // "." or "..", and without path separators.
    static bool isSafeName(const QString& name);
};

// The name of the scene's material with id number, failing that of the material at index
// number (a dropped material); empty when there is none.
QString template_material_name(tvkRT_api* api, int number);

// Loads every "*.mtl" of the template's folder into the scene; always true.
bool import_mtl_materials(const VMaterialTemplate& materialTemplate, tvkRT_api* api);
