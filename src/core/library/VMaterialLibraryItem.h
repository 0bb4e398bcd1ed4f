// One material file of the material library: its material in the material-preview scene and
// its 128 x 128 thumbnail.
#pragma once
#include "VAbstractLibraryItem.h"

#include <QByteArray>
#include <QImage>

#include <memory>

class tvkMaterial;

class VMaterialLibraryItem : public VAbstractLibraryItem
{
    Q_OBJECT

  public:
    VMaterialLibraryItem(const QString& path, VLibraryFolder* folder);
    ~VMaterialLibraryItem() override;

    QPixmap scaledPixmap(float, float) override { return pixmap(); }
    QPixmap pixmap() override;
    // The name in bold over the folder's place in the library.
    QString toolTip() override;
    // The engine material's own name; empty while there is none.
    QString name() override;
    // The engine material's id in decimal; empty while there is none.
    QString dragText() override;

    // The engine material's id, or -1.
    int materialId() const;
    // The thumbnail from rows of R, G, B, A bytes, top row first.
    void setImage(const unsigned char* rgba, int width, int height);
    void setImage(const QImage& picture);
    const QImage* image() const { return thumbnail.get(); }

    QString materialName;
    tvkMaterial* material = nullptr;
    // The thumbnail's PNG bytes as stored in the file, without the leading marker.
    QByteArray iconData;

  private:
    std::unique_ptr<QImage> thumbnail;
};
