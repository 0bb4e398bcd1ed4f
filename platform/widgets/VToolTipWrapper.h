// A widget whose tool tip opens a small popup instead: the picture cached under the
// wrapper's cache key (when the pixmap cache has one), the tool-tip text and the picture's
// size. A second tool-tip request, leaving the widget or hiding it closes the popup.
#pragma once
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QSize>
#include <QString>
#include <QVBoxLayout>

template <typename T> class VToolTipWrapper : public T
{
  public:
    using T::T;
    ~VToolTipWrapper() override { closePopup(); }

    // The size of the full picture shown in the popup; -1 x -1 while unknown.
    QSize imageSize{-1, -1};
    // The pixmap-cache key of the full picture.
    QString cacheKey;
    // The open popup; null when closed.
    QFrame* popup() const { return popupFrame; }

    void showPopup()
    {
        closePopup();
        popupFrame = new QFrame(this, Qt::ToolTip);
        popupFrame->setFrameStyle(QFrame::Box);
        auto* layout = new QVBoxLayout(popupFrame);
        auto addLabel = [this, layout](QLabel* label) {
            label->setAlignment(Qt::AlignCenter);
            layout->addWidget(label);
        };
        QPixmap picture;
        if (!cacheKey.isEmpty() && QPixmapCache::find(cacheKey, &picture)) {
            auto* image = new QLabel;
            image->setPixmap(picture);
            addLabel(image);
        }
        addLabel(new QLabel(this->toolTip()));
        addLabel(new QLabel(QStringLiteral("%1 x %2").arg(imageSize.width()).arg(imageSize.height())));
        popupFrame->move(QCursor::pos() + QPoint(0, 20));
        popupFrame->show();
    }
    void closePopup()
    {
        delete popupFrame;
        popupFrame = nullptr;
    }

  protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip)
            return T::event(event);
        if (popupFrame)
            closePopup();
        else
            showPopup();
        return true;
    }
    void leaveEvent(QEvent* event) override
    {
        T::leaveEvent(event);
        closePopup();
    }
    void hideEvent(QHideEvent* event) override
    {
        T::hideEvent(event);
        closePopup();
    }

  private:
    QFrame* popupFrame = nullptr;
};
