// A colour swatch button. A click emits clicked() and then opens a colour dialog; an
// accepted colour, or a colour dropped on the swatch, is a user change: the swatch
// takes it and emits colorUpdated(colour) and then colorUpdated(colour, name). The
// context menu hands the colour to the colour library. setColor() never emits.
#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

class QMimeData;
class VColor;
Q_MOC_INCLUDE("VColor.h")

class VColorWidget : public QAbstractButton
{
    Q_OBJECT
  public:
    VColorWidget(const QSize& size, const QColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // The colour at full float precision, values above 1 included (what drops carry).
    VColor exactColor() const;
    // Shown instead of the colour, scaled to fit with its aspect kept; a null pixmap shows
    // the colour again.
    void setPixmap(const QPixmap& pixmap);

    // The dialog offers a colour-temperature slider.
    bool colorTemperature = false;
    // Colours dragged from the colour library or other programs may be dropped here.
    bool acceptColorDrops = false;

    // What an accepted dialog or a drop does.
    void applyUserColor(const QColor& color, const QString& name = QString());
    // The same at full precision: exactColorUpdated carries it unrounded.
    void applyUserColor(const VColor& color, const QString& name = QString());
    // Reads a dropped colour: the library's colour record with its name, or standard
    // colour data. False (and nothing changes) for anything else or a malformed record.
    bool applyDroppedColor(const QMimeData* data);

    QSize sizeHint() const override { return m_size; }

  signals:
    void colorUpdated(const QColor& color);
    void colorUpdated(const QColor& color, const QString& name);
    void saveColorToLibrary(const VColor& color);
    // Every user colour at full float precision (a dropped HDR colour keeps values above 1).
    void exactColorUpdated(const VColor& color, const QString& name);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void openDialog();
    bool canTake(const QMimeData* data) const;

    QSize m_size;
    QColor m_color;
    float m_exact[3] = {1.0f, 1.0f, 1.0f}; // m_color unrounded
    QPixmap m_pixmap;
};
