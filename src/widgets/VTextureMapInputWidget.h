// The colour-or-texture input of one material parameter: a colour swatch that shows the
// texture's thumbnail once there is one, and a collapsible line with the texture file,
// its reload, load and delete buttons and a blend colour. It only emits signals; the
// page loads textures and changes the material.
#pragma once
#include <QPixmap>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QToolButton;
class VColor;
class VColorWidget;
class VContext;
class VFlipLabel;

class VTextureMapInputWidget : public QWidget
{
    Q_OBJECT
  public:
    // The context is used only to reach the colour library and may be null.
    VTextureMapInputWidget(VContext* context, const QString& title, QWidget* parent = nullptr);

    void setTexture(const QString& path, const QPixmap& pixmap);
    void setTextureEnabled(bool enabled, bool notify);
    // Disables the texture, always with valueUpdated, and closes the texture part.
    void clearTexture();
    void setColor(const QColor& color);
    QColor color() const;
    QColor blendColor() const;
    void setColorToolTip(const QString& text);
    void setBlendWithColor(bool blend);
    bool blendWithColor() const;

    // True from construction on, so it does not tell whether a texture was ever set.
    bool textureEnabled() const { return m_textureEnabled; }
    // The pixmap of the last setTexture that had a path, even after clearTexture.
    QPixmap texturePixmap() const { return m_pixmap; }
    // The widgets returned from here on belong to this widget's child tree; callers must not
    // delete them.
    QWidget* texturePart() const { return m_texturePart; }
    VFlipLabel* flipLabel() const { return m_flipLabel; }
    QLineEdit* pathLine() const { return m_pathLine; }
    QToolButton* openButton() const { return m_openButton; }
    QToolButton* reloadButton() const { return m_reloadButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    QToolButton* textureButton() const { return m_textureButton; }
    VColorWidget* mainColorWidget() const { return m_mainColor; }
    VColorWidget* blendColorWidget() const { return m_blendColor; }
    QCheckBox* blendCheckBox() const { return m_blendCheck; }

  signals:
    // This and the next three only pass on clicks; the display stays as it is until the receiver
    // calls back.
    void loadTextureMap();
    void deleteTextureMap();
    void refreshTextureMap();
    void showTextureMap();
    // Sent when either swatch reports a colour, when the user clicks the blend box, and by
    // setTextureEnabled with notify.
    void valueUpdated();
    // For the main colour only, and ahead of the valueUpdated for the same change.
    void updateColorName(const QColor& color, const QString& name);

  public slots:
    void colorUpdated(const QColor& color, const QString& name);
    void saveToColorLibrary(const VColor& color);
    void widgetFlip();

  private:
    QWidget* buildHeader(const QString& title);
    void buildTexturePart();
    void setFileControlsVisible(bool visible);

    VContext* m_context;
    VFlipLabel* m_flipLabel = nullptr;
    QWidget* m_header = nullptr;
    QWidget* m_texturePart = nullptr;
    QLineEdit* m_pathLine = nullptr;
    QToolButton* m_openButton = nullptr;
    QToolButton* m_reloadButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
    QToolButton* m_textureButton = nullptr;
    VColorWidget* m_mainColor = nullptr;
    VColorWidget* m_blendColor = nullptr;
    QCheckBox* m_blendCheck = nullptr;
    // Kept while the texture is disabled, so that it can be shown again.
    QPixmap m_pixmap;
    bool m_textureEnabled = true;
};
