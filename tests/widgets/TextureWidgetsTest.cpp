/*
 * Tests the texture input widget and the button that drags and accepts textures. The widget tests
 * set a path with a picture and check which controls show, then follow colour changes and saved
 * colours out through signals. The button tests send hand-made mouse and drop events straight to
 * the object, and a subclass replaces the real drag with a scripted answer, so no test needs a
 * pointer or a second program. The path travels between buttons as a streamed string in the mime
 * data.
 */
#include "VColor.h"
#include "VColorLibrary.h"
#include "VColorWidget.h"
#include "VContext.h"
#include "VFlipLabel.h"
#include "VLibraryContext.h"
#include "VTextureButton.h"
#include "VTextureMapInputWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDataStream>
#include <QDir>
#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace
{

// One solid colour per picture lets a test tell from pixel (0, 0) which picture the widget kept.
QPixmap filledPixmap(const QColor& color)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(color);
    return pixmap;
}

TEST(TextureMapInputWidgetTest, EmptyPathChangesNothing)
{
    VTextureMapInputWidget widget(nullptr, "Diffuse");
    widget.setTexture(QString(), filledPixmap(Qt::red));
    // The picture passed in is valid, so it is the empty path alone that makes the call do
    // nothing.
    EXPECT_TRUE(widget.texturePixmap().isNull());
    EXPECT_TRUE(widget.texturePart()->isHidden());
    EXPECT_FALSE(widget.flipLabel()->isOpen());
}

TEST(TextureMapInputWidgetTest, FileTextureShowsItsNameAndPath)
{
    VTextureMapInputWidget widget(nullptr, "Diffuse");
    widget.setTexture("/textures/wood/oak.png", filledPixmap(Qt::red));
    EXPECT_EQ(widget.pathLine()->text().toStdString(), "oak.png");
    // The tool tip carries the whole path with the platform's separators, so the expected text is
    // built the same way and not written out.
    EXPECT_EQ(widget.pathLine()->toolTip(), QDir::toNativeSeparators("/textures/wood/oak.png"));
    EXPECT_FALSE(widget.texturePart()->isHidden());
    EXPECT_TRUE(widget.flipLabel()->isOpen());
    EXPECT_FALSE(widget.openButton()->isHidden());
    EXPECT_EQ(widget.texturePixmap().toImage().pixelColor(0, 0), QColor(Qt::red));

    // The title flips the texture part while a path is shown.
    widget.widgetFlip();
    // setTexture left the part open, so the first flip closes it.
    EXPECT_TRUE(widget.texturePart()->isHidden());
    EXPECT_FALSE(widget.flipLabel()->isOpen());
}

TEST(TextureMapInputWidgetTest, ProceduralHidesFileControlsButDelete)
{
    VTextureMapInputWidget widget(nullptr, "Bump");
    widget.setTexture("procedural:noise", filledPixmap(Qt::green));
    EXPECT_TRUE(widget.pathLine()->isHidden());
    EXPECT_TRUE(widget.reloadButton()->isHidden());
    EXPECT_TRUE(widget.openButton()->isHidden());
    EXPECT_TRUE(widget.blendColorWidget()->isHidden());
    EXPECT_TRUE(widget.blendCheckBox()->isHidden());
    // Delete stays because a procedural texture can still be removed, while the controls that act
    // on a file have nothing to work on.
    EXPECT_FALSE(widget.deleteButton()->isHidden());
    EXPECT_FALSE(widget.texturePart()->isHidden());
    EXPECT_EQ(widget.texturePixmap().toImage().pixelColor(0, 0), QColor(Qt::green));

    // The test is case-sensitive: this is a file name.
    widget.setTexture("/maps/Procedural:noise.png", filledPixmap(Qt::blue));
    // Going from a procedural to a file texture on the same widget must bring back the controls
    // hidden before.
    EXPECT_FALSE(widget.pathLine()->isHidden());
}

TEST(TextureMapInputWidgetTest, FlipWithoutPathAndClearing)
{
    VTextureMapInputWidget widget(nullptr, "Diffuse");
    // With no path there is nothing to unfold, so the flip leaves the part closed.
    widget.widgetFlip();
    EXPECT_TRUE(widget.texturePart()->isHidden());

    widget.setTexture("/t/a.jpg", filledPixmap(Qt::red));
    // The spy starts after setTexture, so it counts only what follows.
    QSignalSpy updated(&widget, &VTextureMapInputWidget::valueUpdated);
    widget.clearTexture();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_FALSE(widget.textureEnabled());
    EXPECT_TRUE(widget.pathLine()->text().isEmpty());
    EXPECT_FALSE(widget.pathLine()->isEnabled());
    EXPECT_TRUE(widget.texturePart()->isHidden());
    EXPECT_FALSE(widget.flipLabel()->isOpen());

    widget.setTextureEnabled(true, false);
    // The false argument enables the texture without a notice, so the count stays at the one from
    // clearTexture.
    EXPECT_EQ(updated.count(), 1);
    EXPECT_TRUE(widget.pathLine()->isEnabled());
}

TEST(TextureMapInputWidgetTest, ColoursAndTheirSignals)
{
    VTextureMapInputWidget widget(nullptr, "Diffuse");
    widget.setColor(QColor(10, 20, 30));
    EXPECT_EQ(widget.color(), QColor(10, 20, 30));
    // setColor fills both colours, the main one and the blend colour.
    EXPECT_EQ(widget.blendColor(), QColor(10, 20, 30));
    widget.setBlendWithColor(true);
    EXPECT_TRUE(widget.blendWithColor());

    // Both spies are attached after the setters above, so notices from the setup are not counted.
    QSignalSpy names(&widget, &VTextureMapInputWidget::updateColorName);
    QSignalSpy updated(&widget, &VTextureMapInputWidget::valueUpdated);
    widget.mainColorWidget()->applyUserColor(QColor(200, 0, 0), "Signal red");
    ASSERT_EQ(names.count(), 1);
    // The name is the signal's second argument.
    EXPECT_EQ(names.at(0).at(1).toString().toStdString(), "Signal red");
    EXPECT_GE(updated.count(), 1);
    // How many notices one change gives is left open; the count is taken here so that the next
    // check only asks for a rise.
    const int before = updated.count();
    widget.blendColorWidget()->applyUserColor(QColor(0, 200, 0), "Green");
    EXPECT_EQ(names.count(), 1); // only the main colour names the parameter
    EXPECT_GT(updated.count(), before);
}

// Answers the drag with a chosen action and keeps what it was asked to carry.
class ScriptedButton : public VTextureButton
{
  public:
    using VTextureButton::VTextureButton;
    // What runDrag returns next, in place of the action a real drop would give.
    Qt::DropAction answer = Qt::MoveAction;
    int drags = 0;
    Qt::DropAction allowed = Qt::IgnoreAction;
    QByteArray payload;

    using VTextureButton::acceptsDropFrom;
    void press(QPoint at) { sendMouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::NoModifier); }
    void moveTo(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        sendMouse(QEvent::MouseMove, at, Qt::LeftButton, modifiers);
    }

  protected:
    // A real drag blocks in its own event loop until the drop. Overriding this step returns at
    // once and keeps what the button offered.
    Qt::DropAction runDrag(QDrag* drag, Qt::DropAction allowedAction) override
    {
        ++drags;
        allowed = allowedAction;
        // The bytes are kept now because the mime data belongs to the drag object and goes with
        // it.
        payload = drag->mimeData()->data("vistrel/internal-texture-data");
        return answer;
    }

  private:
    void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
    {
        // Qt reports no single button for a move; the held button appears only in the set of
        // pressed buttons. The press needs it in both places.
        QMouseEvent event(type, QPointF(at), mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, button, modifiers);
        // sendEvent runs the handler before it returns, so the stack event is enough and the
        // counters can be read straight away.
        QApplication::sendEvent(this, &event);
    }
};

TEST(TextureButtonTest, PayloadIsOneStreamedString)
{
    const QString path = QStringLiteral("/maps/ü.png");
    const QByteArray bytes = VTextureButton::dragPayload(path);
    // 32-bit byte count, then UTF-16 code units, big-endian.
    ASSERT_EQ(bytes.size(), 4 + 2 * path.size());
    // The path has 11 UTF-16 units, so the count is 22, which fits in the last of the four count
    // bytes. The first unit follows as 0 and then the slash.
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 2 * path.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 0);
    EXPECT_EQ(bytes[5], '/');
    EXPECT_EQ(VTextureButton::pathFromPayload(bytes), path);
    // Two bytes cannot hold even the count, and such input yields an empty path. The explicit
    // length is needed because the literal consists of zero bytes.
    EXPECT_TRUE(VTextureButton::pathFromPayload(QByteArray("\x00\x00", 2)).isEmpty());
}

TEST(TextureButtonTest, DragRulesAndResults)
{
    // Taken from the application's setting, so the move passes the threshold whatever the
    // platform's value is.
    const int far = QApplication::startDragDistance() + 5;
    ScriptedButton placeholder("Diffuse", 1);
    placeholder.press({2, 2});
    placeholder.moveTo({2 + far, 2});
    EXPECT_EQ(placeholder.drags, 0); // the placeholder has no path

    ScriptedButton kindZero("Diffuse", 0);
    kindZero.setTexture(filledPixmap(Qt::red), "/maps/a.png");
    kindZero.press({2, 2});
    kindZero.moveTo({2 + far, 2});
    // A texture with a path is not enough: a button built with 0 as its second argument starts no
    // drag.
    EXPECT_EQ(kindZero.drags, 0);

    ScriptedButton button("Diffuse", 2);
    button.setTexture(filledPixmap(Qt::red), "/maps/a.png");
    button.setChecked(true);
    QSignalSpy cleared(&button, &VTextureButton::clear);
    button.press({2, 2});
    button.moveTo({3, 2}); // below the drag distance
    EXPECT_EQ(button.drags, 0);

    button.answer = Qt::CopyAction;
    // Alt turns the offer into a copy. When a copy is the result, the button keeps its texture and
    // stays checked.
    button.moveTo({2 + far, 2}, Qt::AltModifier);
    ASSERT_EQ(button.drags, 1);
    EXPECT_EQ(button.allowed, Qt::CopyAction);
    EXPECT_EQ(VTextureButton::pathFromPayload(button.payload).toStdString(), "/maps/a.png");
    EXPECT_EQ(cleared.count(), 0);
    EXPECT_TRUE(button.isChecked());

    button.answer = Qt::MoveAction;
    // The press from above still holds, so a further move starts a second drag.
    button.moveTo({2 + far, 2});
    ASSERT_EQ(button.drags, 2);
    EXPECT_EQ(button.allowed, Qt::MoveAction);
    // After a move the texture belongs to the target, so the source asks to be cleared and
    // unchecks itself.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_FALSE(button.isChecked());
}

TEST(TextureMapInputWidgetTest, SavingAColourHandsItToTheColourLibrary)
{
    VContext* context = VContext::instance();
    context->library()->init(QString(), QString(), QString(), QString());
    // The lambda below holds this list by reference and the connection has no receiver object to
    // end it, so the list must outlive every emission.
    QList<VColor> requested;
    QObject::connect(context->library()->colorLibrary(), &VColorLibrary::addColorToLibrary,
                     [&requested](const VColor& color) { requested << color; });
    {
        // The inner block destroys the widgets before the context whose pointer they were given.
        VTextureMapInputWidget widget(context, "Diffuse");
        emit widget.mainColorWidget()->saveColorToLibrary(VColor(0.5f, 0.25f, 0));
        emit widget.blendColorWidget()->saveColorToLibrary(VColor(0, 0.75f, 1));
        // A widget without a context has nowhere to send it and sends nothing.
        VTextureMapInputWidget loose(nullptr, "Diffuse");
        emit loose.mainColorWidget()->saveColorToLibrary(VColor(1, 1, 1));
    }
    VContext::destroyInstance();
    // Requests arrive in the order they were emitted, main colour first, and the loose widget's
    // white is absent.
    EXPECT_EQ(requested, (QList<VColor>{VColor(0.5f, 0.25f, 0), VColor(0, 0.75f, 1)}));
}

TEST(TextureButtonTest, DropsOfTextureDataOrUrlsAreAccepted)
{
    VTextureButton button("Diffuse", 1);
    QMimeData internal;
    internal.setData("vistrel/internal-texture-data", VTextureButton::dragPayload("/a.png"));
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile("/a.png")});
    QMimeData text;
    text.setText("hello");

    // Without a running drag the event has no source, as for drags from other programs.
    const auto enter = [&](const QMimeData* data) {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        event.setDropAction(Qt::MoveAction);
        // The event starts out ignored, so only the button's own handler can make it accepted.
        event.ignore();
        QApplication::sendEvent(&button, &event);
        return event.isAccepted();
    };
    EXPECT_TRUE(enter(&internal));
    EXPECT_TRUE(enter(&urls));
    EXPECT_FALSE(enter(&text));
    EXPECT_TRUE(VTextureButton::acceptsDropData(&internal));

    QSignalSpy dropped(&button, &VTextureButton::gotDropData);
    // The event merely points to the mime data, which must stay alive while it is delivered.
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &internal, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&button, &drop);
    EXPECT_TRUE(drop.isAccepted());
    ASSERT_EQ(dropped.count(), 1);
}

TEST(TextureButtonTest, RefusesItsOwnDragButTakesOneFromAnotherButton)
{
    ScriptedButton button("Diffuse", 1);
    ScriptedButton other("Bump", 1);
    QMimeData internal;
    internal.setData("vistrel/internal-texture-data", VTextureButton::dragPayload("/a.png"));
    QMimeData text;
    text.setText("hello");
    struct Case {
        const QObject* source;
        const QMimeData* data;
        bool accepted;
    };
    // The source decides first: the button's own drag is refused even with valid data. For another
    // button or no source at all, the data decides.
    const Case cases[] = {
        {&button, &internal, false}, // dropping a texture back onto its own button
        {&other, &internal, true},
        {nullptr, &internal, true}, // another program
        {&other, &text, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(button.acceptsDropFrom(c.source, c.data), c.accepted) << (c.source == &button ? "self"
                                                                            : c.source          ? "other"
                                                                                                : "none");
}

TEST(TextureButtonTest, CheckBoxAndDoubleClick)
{
    VTextureButton button("Diffuse", 1);
    EXPECT_EQ(button.objectName().toStdString(), "TextureButton");
    EXPECT_EQ(button.iconSize(), QSize(60, 64));
    QSignalSpy checks(&button, &VTextureButton::checkClicked);
    // click() acts like the user and emits clicked, which a plain setChecked would not.
    button.findChild<QCheckBox*>()->click();
    EXPECT_EQ(checks.count(), 1);
    EXPECT_TRUE(button.isCheckBoxChecked());
    button.setCheckBoxChecked(false);
    EXPECT_FALSE(button.isCheckBoxChecked());

    QSignalSpy doubles(&button, &VTextureButton::doubleClicked);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(3, 3), button.mapToGlobal(QPointF(3, 3)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Sent directly, the double click needs no press and release before it.
    QApplication::sendEvent(&button, &event);
    EXPECT_EQ(doubles.count(), 1);
}

} // namespace
