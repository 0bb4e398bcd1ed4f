// Shows the frames of a video as an ordinary widget paints: the last frame handed in, scaled to
// fit with its aspect ratio kept, on black. Unlike a native video window it is drawn with the
// dialog around it, takes no keyboard focus from it and is seen by a grab of the screen.
#pragma once
#include <QImage>
#include <QWidget>

class VVideoFrameView : public QWidget
{
    Q_OBJECT

  public:
    explicit VVideoFrameView(QWidget* parent = nullptr);

    // The frame shown; a null image shows black.
    void setFrame(const QImage& frame);
    const QImage& frame() const { return shown; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage shown;
};
