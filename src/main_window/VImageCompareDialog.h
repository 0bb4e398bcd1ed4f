// Asks what to do when an incoming file meets an existing one of the same name: both are
// shown side by side ("Old" and "New") with a preview, size, dimensions and path, and the
// caller's choice of Overwrite, Skip and Rename is offered, with "Do this for all items".
#pragma once
#include <QDialog>
#include <QImage>

class QAbstractButton;
class QCheckBox;
class QDialogButtonBox;
class QVBoxLayout;
class VContext;

class VImageCompareDialog : public QDialog
{
    Q_OBJECT

  public:
    // Answers and the button mask share their values.
    enum Action { Overwrite = 1, Skip = 2, Rename = 4 };

    VImageCompareDialog(const QString& oldPath, const QString& newPath, VContext* context, QWidget* parent,
                        int buttons);

    // The preview of an image: reduced by a whole factor so that its deciding side ends
    // below 512 pixels; a 256 x 256 placeholder for a null image.
    static QImage previewOf(const QImage& image);

    int action() const { return chosenAction; }
    bool forAll() const { return chosenForAll; }

    // Read by tests.
    QDialogButtonBox* buttonBox() const { return buttons; }
    QCheckBox* forAllBox() const { return forAllCheck; }
    const QImage& oldPreviewImage() const { return oldPreview; }
    const QImage& newPreviewImage() const { return newPreview; }

  public slots:
    void buttonClicked(QAbstractButton* button);

  private:
    QVBoxLayout* column(const QString& caption, const QString& path, const QImage& image,
                        const QImage& preview);

    QString oldPath;
    QString newPath;
    QImage oldImage;
    QImage newImage;
    QImage oldPreview;
    QImage newPreview;
    qint32 chosenAction = Skip;
    QCheckBox* forAllCheck = nullptr;
    bool chosenForAll = false;
    QDialogButtonBox* buttons = nullptr;
};
