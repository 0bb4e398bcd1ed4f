// One favourite group: references to items of the other libraries, kept by a text key per item
// (the library path; a colour's group path and name) and saved to the group's XML file. Keys
// whose item is missing stay in the group, so it resolves again when the item returns.
#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QXmlStreamReader;
class VColorLibraryItem;
class VImageLibraryData;
class VMaterialLibraryItem;

class VFavoriteLibrary : public QObject
{
    Q_OBJECT

  public:
    // The sections of the file, in the order they are written.
    enum Kind { Materials, Colors, Textures, Environments, Backplates, KindCount };

    explicit VFavoriteLibrary(const QString& path);

    QString path() const { return filePath; }
    // The file name up to its first dot.
    QString name() const;
    // Renames the file in its folder (to the name and ".xml"); false when that fails.
    bool rename(const QString& newName);
    // False when the file cannot be read or holds no group; keys read before an XML error stay.
    bool load();
    bool save();

    // Each item's key and the item join their lists unless already there. Nothing is saved.
    void addMaterials(const QList<VMaterialLibraryItem*>& items);
    void addColors(const QList<VColorLibraryItem*>& items);
    void addEnvironments(const QList<VImageLibraryData*>& items);
    void addTextures(const QList<VImageLibraryData*>& items);
    void addBackplates(const QList<VImageLibraryData*>& items);
    // The item and its key leave their lists (each when present).
    void removeMaterial(VMaterialLibraryItem* item);
    void removeColor(VColorLibraryItem* item);
    void removeEnvironment(VImageLibraryData* item);
    void removeTexture(VImageLibraryData* item);
    void removeBackplate(VImageLibraryData* item);

    // The resolved items.
    QList<VMaterialLibraryItem*> materials() const { return materialItems; }
    QList<VColorLibraryItem*> colors() const { return colorItems; }
    QList<VImageLibraryData*> environments() const { return environmentItems; }
    QList<VImageLibraryData*> textures() const { return textureItems; }
    QList<VImageLibraryData*> backplates() const { return backplateItems; }
    // The saved keys of a kind.
    const QStringList& keys(Kind kind) const { return keyLists[kind]; }

    // Resolution replaces the resolved lists; the keys stay.
    void setMaterials(const QList<VMaterialLibraryItem*>& items) { materialItems = items; }
    void setColors(const QList<VColorLibraryItem*>& items) { colorItems = items; }
    void setImages(Kind kind, const QList<VImageLibraryData*>& items);

  private:
    QList<VImageLibraryData*>* imageList(Kind kind);
    void addImages(Kind kind, const QList<VImageLibraryData*>& items);
    void removeImage(Kind kind, VImageLibraryData* item);
    void readRoot(QXmlStreamReader& xml);
    void readSection(QXmlStreamReader& xml, Kind kind);

    QString filePath;
    QList<VMaterialLibraryItem*> materialItems;
    QList<VImageLibraryData*> environmentItems;
    QList<VImageLibraryData*> backplateItems;
    QList<VImageLibraryData*> textureItems;
    QList<VColorLibraryItem*> colorItems;
    QStringList keyLists[KindCount];
};
