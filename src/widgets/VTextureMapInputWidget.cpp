/*
 * Builds the header line and the collapsible texture part, and keeps swatch, file line and flip
 * label in step. Clicks on the buttons go out directly as signals; the receiver answers through
 * setTexture, setTextureEnabled or clearTexture, which change what is shown. Both colour widgets
 * report to colorUpdated, which ends in valueUpdated. The pixmap is kept apart from the swatch, so
 * a disabled texture can be shown again without loading it.
 */
#include "VTextureMapInputWidget.h"

#include "VColorWidget.h"
#include "VFlipLabel.h"
#include "VContext.h"
#include "VGuiHelpers.h"
#include "VLibraryContext.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{
const QSize kColorSize(64, 24);

// The button is created without a parent; the layout it is put into gives it one.
QToolButton* flatButton(const QString& toolTip, const char* inactive, const char* hover)
{
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("FlatButton"));
    button->setAutoRaise(true);
    button->setToolTip(toolTip);
    button->setIcon(iconFromFiles(inactive, hover));
    return button;
}
} // namespace

VTextureMapInputWidget::VTextureMapInputWidget(VContext* context, const QString& title, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    // Both colour widgets must exist before the two build functions run: buildHeader takes its
    // button height from the main one and places it, and buildTexturePart places the blend one.
    m_mainColor = new VColorWidget(kColorSize, Qt::white);
    m_blendColor = new VColorWidget(kColorSize, Qt::white);
    m_header = buildHeader(title);
    buildTexturePart();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_header);
    layout->addWidget(m_texturePart);

    // The overload is named because the slot needs the colour's name as well as the colour.
    for (VColorWidget* colorWidget : {m_mainColor, m_blendColor}) {
        connect(colorWidget, qOverload<const QColor&, const QString&>(&VColorWidget::colorUpdated), this,
                &VTextureMapInputWidget::colorUpdated);
        connect(colorWidget, &VColorWidget::saveColorToLibrary, this,
                &VTextureMapInputWidget::saveToColorLibrary);
    }
    connect(m_flipLabel, &VFlipLabel::clicked, this, &VTextureMapInputWidget::widgetFlip);
    connect(m_openButton, &QToolButton::clicked, this, &VTextureMapInputWidget::loadTextureMap);
    connect(m_deleteButton, &QToolButton::clicked, this, &VTextureMapInputWidget::deleteTextureMap);
    connect(m_reloadButton, &QToolButton::clicked, this, &VTextureMapInputWidget::refreshTextureMap);
    connect(m_textureButton, &QToolButton::clicked, this, &VTextureMapInputWidget::showTextureMap);
    // clicked does not follow setChecked, so setBlendWithColor causes no valueUpdated.
    connect(m_blendCheck, &QCheckBox::clicked, this, &VTextureMapInputWidget::valueUpdated);
}

QWidget* VTextureMapInputWidget::buildHeader(const QString& title)
{
    auto* header = new QWidget;
    m_flipLabel = new VFlipLabel(title);
    m_textureButton = new QToolButton;
    m_textureButton->setObjectName(QStringLiteral("FlatButton"));
    m_textureButton->setIcon(QIcon(QStringLiteral(":/ui/project/load_texture.png")));
    // The button gets the swatch's height so that the two line up in the grid.
    m_textureButton->setFixedHeight(m_mainColor->sizeHint().height());

    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    grid->addWidget(m_textureButton, 0, 0);
    grid->addWidget(m_mainColor, 0, 1);

    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_flipLabel);
    layout->addStretch();
    layout->addLayout(grid);
    return header;
}

void VTextureMapInputWidget::buildTexturePart()
{
    m_texturePart = new QWidget;
    m_pathLine = new QLineEdit;
    m_pathLine->setReadOnly(true);
    m_reloadButton = flatButton(tr("Reload texture"), ":ui/project/refresh_icon_inactive.png",
                                ":ui/project/refresh_icon_hover.png");
    m_openButton = flatButton(tr("Load new texture"), ":ui/project/open_icon_inactive.png",
                              ":ui/project/open_icon_hover.png");
    m_deleteButton = flatButton(tr("Delete texture"), ":ui/project/trash_icon_inactive.png",
                                ":ui/project/trash_icon_hover.png");
    m_blendCheck = new QCheckBox(tr("Blend with Color:"));

    auto* row = new QGridLayout;
    row->setSpacing(0);
    row->addWidget(new QLabel(tr("Texture:")), 0, 0, Qt::AlignVCenter);
    row->addWidget(m_pathLine, 0, 1, Qt::AlignVCenter);
    row->addWidget(m_reloadButton, 0, 2, Qt::AlignVCenter);
    row->addWidget(m_openButton, 0, 3, Qt::AlignVCenter);
    row->addWidget(m_deleteButton, 0, 4, Qt::AlignVCenter);
    // The path line takes the spare width; the label and the buttons keep their own.
    row->setColumnStretch(1, 1);

    auto* blendRow = new QHBoxLayout;
    // Stretch factors of 1 and 2 give the colour about two thirds of the row.
    blendRow->addWidget(m_blendCheck, 1);
    blendRow->addWidget(m_blendColor, 2);

    auto* layout = new QVBoxLayout(m_texturePart);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(row);
    layout->addLayout(blendRow);
    // Hidden until setTexture opens it, and the flip label is set to open at the same time.
    m_texturePart->hide();
}

// The delete button is left out on purpose of this list: it stays for a procedural texture, which
// has no file to show, reload or replace here.
void VTextureMapInputWidget::setFileControlsVisible(bool visible)
{
    m_pathLine->setVisible(visible);
    m_reloadButton->setVisible(visible);
    m_openButton->setVisible(visible);
    m_blendColor->setVisible(visible);
    m_blendCheck->setVisible(visible);
}

// An empty path changes nothing; taking a texture away is clearTexture's work. The enabled flag is
// not touched, so after clearTexture the caller also needs setTextureEnabled(true, ...) to make
// the path line, reload button and blend controls usable again.
void VTextureMapInputWidget::setTexture(const QString& path, const QPixmap& pixmap)
{
    if (path.isEmpty())
        return;
    // The marker may stand anywhere in the path but must be lower case: "procedural:noise"
    // matches, "Procedural:noise" is taken as a file.
    if (path.contains(QLatin1String("procedural:"), Qt::CaseSensitive)) {
        setFileControlsVisible(false);
    } else {
        setFileControlsVisible(true);
        const QFileInfo file(path);
        // Only the file name is shown, "oak.png" for "/textures/wood/oak.png"; the tool tip has
        // the full path.
        m_pathLine->setText(file.fileName());
        m_pathLine->setToolTip(QDir::toNativeSeparators(file.absoluteFilePath()));
    }
    m_pixmap = pixmap;
    m_mainColor->setPixmap(m_pixmap);
    m_texturePart->show();
    m_flipLabel->setOpen(true);
    update();
}

// Disabling empties the swatch but keeps m_pixmap, so enabling brings the same thumbnail back. The
// load and delete buttons stay usable in both states. Pass notify as false when the change comes
// from the material, so that it is not reported back.
void VTextureMapInputWidget::setTextureEnabled(bool enabled, bool notify)
{
    m_textureEnabled = enabled;
    m_mainColor->setPixmap(enabled ? m_pixmap : QPixmap());
    m_pathLine->setEnabled(enabled);
    m_reloadButton->setEnabled(enabled);
    m_blendColor->setEnabled(enabled);
    m_blendCheck->setEnabled(enabled);
    if (notify)
        emit valueUpdated();
}

void VTextureMapInputWidget::clearTexture()
{
    // This emits valueUpdated before the path line is emptied, so a listener that reads the line
    // still finds the old name.
    setTextureEnabled(false, true);
    m_pathLine->clear();
    // isHidden tells whether the part itself was hidden, even while the window around it is not on
    // screen; isVisible would be false there.
    if (!m_texturePart->isHidden()) {
        m_texturePart->hide();
        m_flipLabel->setOpen(false);
    }
    update();
}

// Both swatches take the colour, so a separate blend colour is overwritten.
void VTextureMapInputWidget::setColor(const QColor& color)
{
    m_mainColor->setColor(color);
    m_blendColor->setColor(color);
}

QColor VTextureMapInputWidget::color() const
{
    return m_mainColor->color();
}

QColor VTextureMapInputWidget::blendColor() const
{
    return m_blendColor->color();
}

void VTextureMapInputWidget::setColorToolTip(const QString& text)
{
    m_mainColor->setToolTip(text);
}

void VTextureMapInputWidget::setBlendWithColor(bool blend)
{
    m_blendCheck->setChecked(blend);
}

bool VTextureMapInputWidget::blendWithColor() const
{
    return m_blendCheck->isChecked();
}

void VTextureMapInputWidget::colorUpdated(const QColor& color, const QString& name)
{
    // sender() is set only while a signal is being delivered. A direct call, like a change of the
    // blend colour, therefore emits valueUpdated alone.
    if (sender() == m_mainColor)
        emit updateColorName(color, name);
    emit valueUpdated();
}

void VTextureMapInputWidget::saveToColorLibrary(const VColor& color)
{
    // Without a context or a library the colour is dropped silently.
    if (VLibraryContext* library = m_context ? m_context->library() : nullptr)
        library->saveColorToLibrary(color);
}

void VTextureMapInputWidget::widgetFlip()
{
    // An empty path line means there is no file to show, so the part keeps its state.
    if (m_pathLine->text().isEmpty())
        return;
    const bool show = m_texturePart->isHidden();
    m_texturePart->setVisible(show);
    m_flipLabel->setOpen(show);
}
