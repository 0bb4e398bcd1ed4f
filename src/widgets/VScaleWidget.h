// Edits a texture's scale, uniform or separate in x and y. It works on a normalised y
// (the real y divided by the texture's height / width), so equal normalised values keep
// the texture's own proportions.
#pragma once
#include <QWidget>

class VDoubleSliderEdit;
class VFlipLabel;

class VScaleWidget : public QWidget
{
    Q_OBJECT
  public:
    VScaleWidget(int width, int height, QWidget* parent = nullptr);

    // The two flags are accepted for the callers' sake and change nothing.
    void setScale(float x, float y, bool, float aspect, bool);
    void setScale(float x, float y, float aspect) { setScale(x, y, false, aspect, false); }
    bool isNonUniform() const;

    float x() const { return m_x; }
    float normalisedY() const { return m_y; }
    float aspect() const { return m_aspect; }
    float ratio() const { return m_ratio; }
    VDoubleSliderEdit* uniformEdit() const { return m_uniformEdit; }
    VDoubleSliderEdit* xEdit() const { return m_xEdit; }
    VDoubleSliderEdit* yEdit() const { return m_yEdit; }
    VFlipLabel* openLabel() const { return m_openLabel; }
    VFlipLabel* closedLabel() const { return m_closedLabel; }

  signals:
    void scaleUpdated(float x, float y);

  public slots:
    void scaleUpdated();
    void xUpdated();
    void yUpdated();
    void widgetOpen();
    void widgetClose();

  private:
    void refreshEditors();
    void emitScale();

    float m_aspect;
    float m_ratio = 1.0f;
    VDoubleSliderEdit* m_uniformEdit = nullptr;
    VDoubleSliderEdit* m_xEdit = nullptr;
    VDoubleSliderEdit* m_yEdit = nullptr;
    QWidget* m_uniformPart = nullptr;
    QWidget* m_separatePart = nullptr;
    VFlipLabel* m_openLabel = nullptr;
    VFlipLabel* m_closedLabel = nullptr;
    float m_x = 1.0f;
    float m_y = 1.0f;
};
