// A round dial for an angle in degrees. Dragging around the centre changes the value
// by the angle swept (clockwise increases; counter-clockwise when backward), over as
// many turns as the user likes unless made with wrap = true (then 0 to 360). It can
// show the value's magnitude instead of its sign. setValue() does not emit.
#pragma once
#include <QWidget>

class VDialWidget : public QWidget
{
    Q_OBJECT
  public:
    explicit VDialWidget(bool wrap, QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setBackward(bool backward);
    bool isBackward() const { return m_backward; }
    void setShowAbsolute(bool absolute);
    // The angle the pointer shows: the value, or its magnitude when showing absolute.
    double shownAngle() const;

    QSize sizeHint() const override { return QSize(48, 48); }

  public slots:
    void setValue(double value);

  signals:
    void valueChanged(double value);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    double angleAt(const QPointF& pos) const;

    bool m_wrap;
    bool m_backward = false;
    bool m_showAbsolute = false;
    double m_value = 0.0;
    bool m_dragging = false;
    double m_lastAngle = 0.0;
};
