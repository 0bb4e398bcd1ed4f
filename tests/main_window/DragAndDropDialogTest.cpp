// The texture-type dialog: which buttons a material gets, previews made while a button has
// the focus and taken back when it loses it, the label preview made once, and the result.
#include "DropTestSupport.h"

#include "VConfigurationContext.h"
#include "VDragAndDropDialog.h"

#include <QDir>
#include <QFocusEvent>
#include <QTest>

namespace
{

// Drives VDragAndDropDialog over the scene of DropTest, mostly by sending focus events straight to
// its buttons. Getting the focus applies a map to the material being edited and pushes a step on
// the shared undo; losing it, clicking or cancelling must take that step back. The tests therefore
// pair a look at the materials with undo.count(), which has to return to 0. Each test calls
// edit_material() before it builds a dialog, because the buttons and the previews depend on that
// material.
class DragAndDropDialogTest : public DropTest
{
  protected:
    // Finds a button by its visible text. A miss is recorded as a failure and gives null.
    ToolButton* button(VDragAndDropDialog& dialog, const QString& text)
    {
        for (ToolButton* b : dialog.buttons())
            if (b->text() == text)
                return b;
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    // sendEvent() delivers before it returns, so the preview can be checked on the next line and
    // the dialog need not be shown or active.
    static void focusIn(ToolButton* b)
    {
        QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(b, &event);
    }
    static void focusOut(ToolButton* b)
    {
        QFocusEvent event(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(b, &event);
    }
    static QStringList texts(VDragAndDropDialog& dialog)
    {
        QStringList row;
        for (ToolButton* b : dialog.buttons())
            row << b->text();
        return row;
    }
};

} // namespace

TEST_F(DragAndDropDialogTest, ButtonsFollowTheColourAndSpecularParametersOfTheMaterial)
{
    materials->edit_material(kFilm, -1);
    VDragAndDropDialog film(image("a.png"), QPoint(), context, nullptr);
    // The film lacks "Color" and "Specular", which the plastic below has; the other three buttons
    // are common to both.
    EXPECT_EQ(texts(film), (QStringList{"Bump", "Opacity", "Add label"}));
    EXPECT_EQ(film.windowTitle(), "Texture Map Type");

    materials->edit_material(kPlastic, -1);
    VDragAndDropDialog plastic(image("a.png"), QPoint(), context, nullptr);
    EXPECT_EQ(texts(plastic), (QStringList{"Color", "Bump", "Specular", "Opacity", "Add label"}));
    for (ToolButton* b : plastic.buttons()) {
        EXPECT_EQ(b->iconSize(), QSize(48, 48));
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
}

TEST_F(DragAndDropDialogTest, AButtonPreviewsItsMapWhileItHasTheFocus)
{
    materials->edit_material(kPlastic, -1);
    const QString png = image("grain.png");
    VDragAndDropDialog dialog(png, pixelOf("Plastic Card"), context, nullptr);

    focusIn(button(dialog, "Bump"));
    EXPECT_EQ(materials->bump_map.path, png);
    EXPECT_TRUE(materials->bump_map.enabled);
    // The preview is a real step on the shared undo while it lasts, so the dialog's depth and the
    // undo's count are both 1 until the focus goes.
    EXPECT_EQ(dialog.previewUndoDepth(), 1);
    EXPECT_EQ(undo.count(), 1);

    focusOut(button(dialog, "Bump"));
    EXPECT_TRUE(materials->bump_map.path.isEmpty());
    EXPECT_FALSE(materials->bump_map.enabled);
    EXPECT_EQ(undo.count(), 0);

    focusIn(button(dialog, "Opacity"));
    EXPECT_EQ(materials->opacity_map.path, png);
    EXPECT_TRUE(materials->bump_map.path.isEmpty()) << "one preview at a time";
    focusOut(button(dialog, "Opacity"));
    EXPECT_TRUE(materials->opacity_map.path.isEmpty());
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(DragAndDropDialogTest, TheLabelIsPreviewedOnlyOnTheFirstHover)
{
    materials->edit_material(kMetal, -1);
    VDragAndDropDialog dialog(image("logo.png"), pixelOf("Metal Card"), context, nullptr);
    ToolButton* label = button(dialog, "Add label");

    focusIn(label);
    ASSERT_EQ(materials->labels.size(), 1u);
    EXPECT_EQ(materials->labels.front().projection, int(ProjectionPlanar));
    focusOut(label);
    EXPECT_TRUE(materials->labels.empty());

    // The second hover adds no label but still pushes a step, so that losing the focus has
    // something of its own to undo and the count ends at 0 again.
    focusIn(label);
    EXPECT_TRUE(materials->labels.empty()) << "the second hover shows no label";
    EXPECT_EQ(dialog.previewUndoDepth(), 1) << "but pushes its undo step";
    focusOut(label);
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(DragAndDropDialogTest, EscapeGivesFiveAndTheMaterialAsItWas)
{
    materials->edit_material(kPlastic, -1);
    // color() copies the three numbers out, so the value survives the preview's changes to the
    // shader.
    const std::vector<float> diffuse = color(top(kPlastic), "diffuse");
    VDragAndDropDialog dialog(image("c.png"), pixelOf("Plastic Card"), context, nullptr);
    focusIn(button(dialog, "Color"));
    // Without a preview in place the checks after reject() would pass for nothing.
    ASSERT_FALSE(materials->color_map.path.isEmpty());

    // No focus-out is sent first: cancelling has to take back the running preview by itself. The
    // manager's map, the shader's texture and the colour are all compared.
    dialog.reject();
    EXPECT_EQ(dialog.chosenType(), int(VDragAndDropDialog::Cancelled));
    EXPECT_TRUE(materials->color_map.path.isEmpty());
    EXPECT_EQ(mapFile(kPlastic, "diffuse"), "");
    EXPECT_EQ(color(top(kPlastic), "diffuse"), diffuse);
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(DragAndDropDialogTest, AClickGivesItsTypeWithOrWithoutAHoverAndKeepsNoPreview)
{
    materials->edit_material(kPlastic, -1);
    struct Case {
        const char* text;
        int type;
        bool hover;
    };
    // The types follow the order of the row, 0 for "Color" to 4 for "Add label". Every case gets a
    // new dialog. With a hover, as for "Bump", one preview step exists before the click and must
    // be gone after it; without one there is nothing to undo.
    for (const Case& c : {Case{"Color", 0, false}, Case{"Bump", 1, true}, Case{"Specular", 2, false},
                          Case{"Opacity", 3, true}, Case{"Add label", 4, false}}) {
        VDragAndDropDialog dialog(image("k.png"), pixelOf("Plastic Card"), context, nullptr);
        if (c.hover)
            focusIn(button(dialog, c.text));
        button(dialog, c.text)->click();
        EXPECT_EQ(dialog.chosenType(), c.type) << c.text;
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted)) << c.text;
        EXPECT_EQ(undo.count(), 0) << c.text;
        EXPECT_TRUE(materials->labels.empty()) << c.text;
    }
}

TEST_F(DragAndDropDialogTest, MovingThePointerOverTheRowMovesThePreviewFromButtonToButton)
{
    materials->edit_material(kPlastic, -1);
    const QString png = image("row.png");
    VDragAndDropDialog dialog(png, pixelOf("Plastic Card"), context, nullptr);
    dialog.show();
    dialog.activateWindow();
    // Focus can only move by itself in an active window, so the test waits for that before it
    // moves the pointer.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(dialog.previewUndoDepth(), 0) << "no button starts with the focus";

    QTest::mouseMove(button(dialog, "Bump"), button(dialog, "Bump")->rect().center());
    EXPECT_EQ(materials->bump_map.path, png);
    QTest::mouseMove(button(dialog, "Opacity"), button(dialog, "Opacity")->rect().center());
    EXPECT_TRUE(materials->bump_map.path.isEmpty());
    EXPECT_EQ(materials->opacity_map.path, png);
    // Still 1 after the second button: the bump step was undone before the opacity step was
    // pushed, so steps do not pile up along the row.
    EXPECT_EQ(dialog.previewUndoDepth(), 1);

    dialog.reject();
    EXPECT_TRUE(materials->opacity_map.path.isEmpty());
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(DragAndDropDialogTest, ALabelRemembersItsFolderAsTheLastOpenFolder)
{
    // The context is shared and the configuration below is local to this test, so the previous one
    // is put back at the end, before the local one is destroyed.
    VConfigurationContext* previous = context->configuration();
    VConfigurationContext configuration(VContext::kMajorVersion);
    context->setConfiguration(&configuration);
    // A folder below the scratch folder, so that the remembered path can only come from the
    // label's own file.
    QDir(scratch.path()).mkpath("labels");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = scratch.filePath("labels/mark.png");
    ASSERT_TRUE(picture.save(png));

    materials->edit_material(kMetal, -1);
    EXPECT_TRUE(VDragAndDropDialog::addLabel(context, png, pixelOf("Metal Card"), true));
    EXPECT_EQ(configuration.lastOpenFolder, scratch.filePath("labels"));
    // Unlike a preview, an added label stays as one step the user can undo.
    EXPECT_EQ(undo.count(), 1);
    context->setConfiguration(previous);
}
