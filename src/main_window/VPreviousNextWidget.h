// A small three-picture control of the options toolbar: a previous arrow, a centre picture
// and a next arrow. The arrow under the pointer is drawn in its hover picture; a left click
// on an arrow emits previousClicked() or nextClicked().
#pragma once
#include <QPixmap>
#include <QWidget>

class VPreviousNextWidget : public QWidget
{
    Q_OBJECT

  public:
    enum Part { PreviousPart = 0, NextPart = 1, NoPart = 2 };

    explicit VPreviousNextWidget(const char* centrePicture);

    int hoveredPart() const { return hoverPart; }
    // The part the pointer at this position is over (the hit zones of the arrows).
    int partAt(const QPoint& position) const;

  signals:
    void previousClicked();
    void nextClicked();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void setHoverPart(int part);

    QPixmap previousPixmap;
    QPixmap previousHoverPixmap;
    QPixmap nextPixmap;
    QPixmap nextHoverPixmap;
    QPixmap centrePixmap;
    int hoverPart = NoPart;
};
