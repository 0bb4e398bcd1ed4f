// A thumb wheel: a ridged cylinder turned by dragging along its orientation. A drag
// of d pixels changes the value by round(d x transmission ratio). With wrapping the
// value runs on past either end, modulo the range; with unlimited drag the turn goes on
// while the mouse is outside the widget. setValue() emits valueChanged like any slider.
#pragma once
#include <QAbstractSlider>

class QtThumbWheel : public QAbstractSlider
{
    Q_OBJECT
  public:
    QtThumbWheel(int min, int max, int pageStep, int value, Qt::Orientation orientation,
                 QWidget* parent = nullptr);

    void setWrapsAround(bool wraps) { m_wraps = wraps; }
    bool wrapsAround() const { return m_wraps; }
    void setLimitedDrag(bool limited) { m_limitedDrag = limited; }
    bool limitedDrag() const { return m_limitedDrag; }
    void setTransmissionRatio(double ratio) { m_ratio = ratio; }
    double transmissionRatio() const { return m_ratio; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    int along(const QPointF& pos) const;
    int fitted(qint64 value) const;

    bool m_wraps = false;
    bool m_limitedDrag = true;
    double m_ratio = 1.0;
    int m_pressPos = 0;
    int m_pressValue = 0;
};
