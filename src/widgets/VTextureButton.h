// A checkable thumbnail button for one texture slot. It shows the texture's pixmap or a
// "No Texture Loaded" placeholder, starts a drag of its texture path (copy with Alt,
// move otherwise; a finished move clears it) and takes texture drops from elsewhere.
#pragma once
#include <QFont>
#include <QPoint>
#include <QToolButton>

class QCheckBox;
class QDrag;
class QMimeData;

class VTextureButton : public QToolButton
{
    Q_OBJECT
  public:
    VTextureButton(const QString& text, int kind, QWidget* parent = nullptr);

    void setTexture(const QPixmap& pixmap, const QString& path);
    void clearTexture();
    QString texturePath() const { return m_texturePath; }
    // The text an empty button shows ("No\nTexture\nLoaded" unless set).
    void setPlaceholder(const QString& text)
    {
        m_placeholder = text;
        if (m_texturePath.isEmpty())
            clearTexture();
    }
    QString placeholder() const { return m_placeholder; }
    bool isCheckBoxChecked() const;
    void setCheckBoxChecked(bool checked);

    // The drag payload: the path as one QString of a Qt 4.8 data stream.
    static QByteArray dragPayload(const QString& path);
    static QString pathFromPayload(const QByteArray& payload);
    static Qt::DropAction dragActionFor(Qt::KeyboardModifiers modifiers);
    static bool acceptsDropData(const QMimeData* data);

  signals:
    void clear();
    void checkClicked();
    void doubleClicked();
    void gotDropData(const QMimeData* data, QWidget* source = nullptr);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // A drag entering from source (null: another program) is taken when it carries texture
    // data and does not come from this very button.
    bool acceptsDropFrom(const QObject* source, const QMimeData* data) const;
    // Runs the drag and answers the action it ended with (tests answer it themselves).
    virtual Qt::DropAction runDrag(QDrag* drag, Qt::DropAction allowed);

  private:
    void startDrag(Qt::KeyboardModifiers modifiers);

    QCheckBox* m_checkBox;
    QString m_placeholder;
    QFont m_font;
    int m_kind;
    QString m_texturePath;
    QPoint m_pressPosition;
};
