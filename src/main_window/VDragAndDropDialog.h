// Asks what an image dropped on an object becomes on the object's material: its colour,
// bump, specular or opacity map, or a new label. A small modal row of picture buttons;
// hovering a button previews that choice on the material of the main material manager,
// leaving it takes the preview back, and a click closes the dialog with the choice. The
// dialog never keeps a change: every preview it made is taken back before it closes.
#pragma once
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QToolButton>

class QHBoxLayout;
class VContext;
struct tvkMaterial_texture;

// A picture button that reports when the pointer (or the keyboard) gives it the focus and
// when it loses it again; with mouse tracking, moving over a row of them moves the focus.
class ToolButton : public QToolButton
{
    Q_OBJECT

  public:
    using QToolButton::QToolButton;

  signals:
    void focusEnter();
    void focusLeave();

  protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    bool focusReported = false;
};

class VDragAndDropDialog : public QDialog
{
    Q_OBJECT

  public:
    enum Type { Color = 0, Bump = 1, Specular = 2, Opacity = 3, Label = 4, Cancelled = 5 };

    VDragAndDropDialog(const QString& imagePath, QPoint dropPosition, VContext* context, QWidget* parent);
    ~VDragAndDropDialog() override;

    int chosenType() const { return chosen; }
    int previewUndoDepth() const { return previewDepth; }
    // The buttons, left to right.
    QList<ToolButton*> buttons() const;

    // Adds the image as a new label on top of the main manager's labels, placed at the view
    // pixel, after recording a material undo step when asked; false, with nothing changed or
    // recorded, when the engine cannot load the image. The configuration's "last_open" folder
    // becomes the image's.
    static bool addLabel(VContext* context, const QString& imagePath, QPoint position, bool recordUndo);
    // The map slot a type names on the main manager (null for label and cancelled).
    static tvkMaterial_texture* slotOf(VContext* context, int type);

  public slots:
    void onClicked(bool checked);
    void onFocusEnter();
    void onFocusLeave();
    void reject() override;

  private:
    void addButton(const QString& text, const QString& slotImage);
    int typeOfText(const QString& text) const;
    void takeBackPreviews();

    QHBoxLayout* layout = nullptr;
    VContext* context;
    int chosen = Color;
    QString imagePath;
    QPoint dropPosition;
    bool labelPreviewed = false;
    int previewDepth = 0;
};
