/*
 * Keeps one texture path with its thumbnail and turns mouse and drag events into signals. A press
 * stores its position, a move far enough from it starts a drag carrying the path, and a drop from
 * elsewhere is passed on undecoded through gotDropData. The button never loads or removes a
 * texture by itself in answer to a drop or a finished move: the receiver of the signal calls
 * setTexture or clearTexture.
 */
#include "VTextureButton.h"

#include "VDragFormats.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace
{
const QSize kIconSize(60, 64);
const char* const kTextureData = VDragFormats::TextureData;
const char* const kInternalTextureData = VDragFormats::InternalTextureData;
} // namespace

// The placeholder text and font are set in the initialiser list because clearTexture draws with
// both of them in the body. The font is a copy taken here, so a later font change does not reach
// the placeholder.
VTextureButton::VTextureButton(const QString& text, int kind, QWidget* parent)
    : QToolButton(parent), m_checkBox(new QCheckBox(this)), m_placeholder(tr("No\nTexture\nLoaded")),
      m_font(font()), m_kind(kind)
{
    setObjectName(QStringLiteral("TextureButton"));
    setText(text);
    m_checkBox->move(0, 0);
    setCheckable(true);
    setAcceptDrops(true);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(kIconSize);
    clearTexture();
    // clicked follows the user's clicks only, so setCheckBoxChecked changes the tick without a
    // checkClicked signal.
    connect(m_checkBox, &QCheckBox::clicked, this, &VTextureButton::checkClicked);
}

void VTextureButton::setTexture(const QPixmap& pixmap, const QString& path)
{
    m_texturePath = path;
    setIcon(QIcon(pixmap));
    setIconSize(kIconSize);
}

void VTextureButton::clearTexture()
{
    m_texturePath.clear();
    QPixmap placeholder(kIconSize);
    placeholder.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&placeholder);
        painter.setPen(Qt::black);
        painter.setFont(m_font);
        painter.drawText(QRect(QPoint(0, 0), kIconSize), Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
    }
    setIcon(QIcon(placeholder));
    setIconSize(kIconSize);
}

bool VTextureButton::isCheckBoxChecked() const
{
    return m_checkBox->isChecked();
}

void VTextureButton::setCheckBoxChecked(bool checked)
{
    m_checkBox->setChecked(checked);
}

QByteArray VTextureButton::dragPayload(const QString& path)
{
    return VDragFormats::encodeStrings({path});
}

// Takes the first string and ignores further ones; a payload without strings gives an empty path.
QString VTextureButton::pathFromPayload(const QByteArray& payload)
{
    const QStringList strings = VDragFormats::decodeStrings(payload);
    return strings.isEmpty() ? QString() : strings.front();
}

Qt::DropAction VTextureButton::dragActionFor(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::AltModifier) ? Qt::CopyAction : Qt::MoveAction;
}

bool VTextureButton::acceptsDropData(const QMimeData* data)
{
    // Any URL is enough here, whatever it points to, so a receiver of gotDropData has to check the
    // file itself.
    return data &&
           (data->hasFormat(kTextureData) || data->hasFormat(kInternalTextureData) || data->hasUrls());
}

void VTextureButton::mousePressEvent(QMouseEvent* event)
{
    // An exact comparison: with a second button held too, the stored position stays as it was.
    if (event->buttons() == Qt::LeftButton)
        m_pressPosition = event->position().toPoint();
    QToolButton::mousePressEvent(event);
}

// The base handler is not called, so the second press does not push the button down and a double
// click toggles the checked state once, not twice.
void VTextureButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        emit doubleClicked();
}

void VTextureButton::mouseMoveEvent(QMouseEvent* event)
{
    // Kind 0 never starts a drag, nor does a button without a texture.
    if (m_kind == 0 || m_texturePath.isEmpty() || event->buttons() != Qt::LeftButton)
        return;
    // Horizontal and vertical distance are added: with a start distance of 10, a move of 4 across
    // and 6 down makes 10 and starts the drag.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    startDrag(event->modifiers());
}

void VTextureButton::startDrag(Qt::KeyboardModifiers modifiers)
{
    auto* data = new QMimeData;
    data->setData(kInternalTextureData, dragPayload(m_texturePath));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(icon().pixmap(iconSize(), QIcon::Normal, QIcon::Off));
    // Only one action is offered, so a copy made with Alt can never come back as a move and the
    // texture stays. A cancelled drag does not clear it either.
    if (runDrag(drag, dragActionFor(modifiers)) == Qt::MoveAction) {
        emit clear();
        setChecked(false);
    }
}

Qt::DropAction VTextureButton::runDrag(QDrag* drag, Qt::DropAction allowed)
{
    return drag->exec(allowed);
}

bool VTextureButton::acceptsDropFrom(const QObject* source, const QMimeData* data) const
{
    return source != this && acceptsDropData(data);
}

void VTextureButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (acceptsDropFrom(event->source(), event->mimeData()))
        event->accept();
    else
        event->ignore();
}

void VTextureButton::dragMoveEvent(QDragMoveEvent* event)
{
    // Moves follow only an enter that was accepted, so the source and data are not checked again.
    event->accept();
}

void VTextureButton::dropEvent(QDropEvent* event)
{
    event->accept();
    // The source is null for a drag from another program. The data belongs to the drag, so
    // receivers should read it during the signal and not keep the pointer.
    emit gotDropData(event->mimeData(), qobject_cast<QWidget*>(event->source()));
}
