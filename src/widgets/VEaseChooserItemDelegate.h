// Paints the ease chooser's items: the chosen and the highlighted row show a small
// picture sliding along the item's ease curve; other rows show their text.
#pragma once
#include <QItemDelegate>

class VEaseChooserItemDelegate : public QItemDelegate
{
    Q_OBJECT
  public:
    explicit VEaseChooserItemDelegate(QObject* parent = nullptr);

    double phase() const { return m_phase; }
    void setPhase(double phase) { m_phase = phase; }
    int currentKind() const { return m_currentKind; }
    void setCurrentKind(int kind) { m_currentKind = kind; }

    // Left edge of the sliding picture in a row of the given width, for an item of this kind.
    static int pictureOffset(int kind, double phase, int rowWidth, int pictureWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    double m_phase = 0.0;
    int m_currentKind = 0;
};
