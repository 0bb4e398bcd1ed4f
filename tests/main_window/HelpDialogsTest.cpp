// The Help menu's dialogs on their own: the hot-key card's groups, place and height, the about
// picture centred over its window, and the disclaimers over it.
#include "VAboutDialog.h"
#include "VDisclaimerDialog.h"
#include "VHotkeyDialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace
{

// Gives null both for an empty cell and for a cell that holds something other than a label, so one
// null check covers both.
QLabel* labelAt(QGridLayout* grid, int row, int column)
{
    QLayoutItem* item = grid->itemAtPosition(row, column);
    return item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
}

TEST(HotkeyDialog, TheCardListsEightGroupsAndFitsTheScreensHeight)
{
    // The holder is never shown. The card must be visible straight after construction, without a
    // call to show().
    QWidget holder;
    VHotkeyDialog card(&holder);
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(card.windowFlags() & Qt::Tool);
    EXPECT_EQ(card.windowTitle(), QStringLiteral("Vistrel Hotkeys"));

    const char* headings[] = {"Camera",    "Environment", "File",     "General",
                              "Interface", "Materials",   "Realtime", "Animation"};
    // Camera's 9 means a heading in row 0 and entries in rows 1 to 8. A hot key added to or taken
    // from the card changes its group's number here.
    const int rows[] = {9, 10, 6, 8, 13, 5, 7, 3}; // heading + entries
    for (int group = 0; group < 8; ++group) {
        QGridLayout* grid = card.groupGrid(group);
        ASSERT_NE(grid, nullptr) << group;
        EXPECT_EQ(grid->rowCount(), rows[group]) << headings[group];
        QLabel* heading = labelAt(grid, 0, 0);
        ASSERT_NE(heading, nullptr);
        // The expected text goes through the dialog's own groupLabel, as entries do through
        // entryLabel, so a change of styling there does not break these checks.
        EXPECT_EQ(heading->text(), VHotkeyDialog::groupLabel(QString::fromLatin1(headings[group])));
        EXPECT_TRUE(grid->itemAtPosition(0, 0)->alignment() & Qt::AlignHCenter);
    }
    QGridLayout* camera = card.groupGrid(0);
    EXPECT_EQ(labelAt(camera, 1, 0)->text(), VHotkeyDialog::entryLabel(QStringLiteral("Tumble")));
    EXPECT_TRUE(camera->itemAtPosition(1, 0)->alignment() & Qt::AlignRight);
    EXPECT_EQ(labelAt(camera, 1, 1)->text(), VHotkeyDialog::entryLabel(QStringLiteral("LMB Drag")));
    EXPECT_TRUE(camera->itemAtPosition(1, 1)->alignment() & Qt::AlignLeft);
    // The Ctrl and Shift prefixes are the platform's own texts, then one blank.
    const QString ctrl = QKeySequence(Qt::CTRL).toString(QKeySequence::NativeText);
    const QString shift = QKeySequence(Qt::SHIFT).toString(QKeySequence::NativeText);
    // Where the native text is "Ctrl+", the text passed to entryLabel is "Alt + Ctrl+ RMB".
    EXPECT_EQ(labelAt(camera, 6, 1)->text(),
              VHotkeyDialog::entryLabel(QStringLiteral("Alt + ") + ctrl + QStringLiteral(" RMB")));
    EXPECT_EQ(labelAt(camera, 8, 1)->text(), VHotkeyDialog::entryLabel(shift + QStringLiteral(" N")));
    EXPECT_EQ(labelAt(card.groupGrid(5), 4, 1)->text(),
              VHotkeyDialog::entryLabel(shift + QStringLiteral(" ") + ctrl + QStringLiteral(" RMB")));

    // Taller than the screen: the card takes the screen's height and scrolls vertically only.
    const QRect available = holder.screen()->availableGeometry();
    // The height check below means something only if the content is taller than the screen's free
    // area, so the test stops here when it is not.
    ASSERT_GT(card.scrollArea()->widget()->height(), available.height());
    EXPECT_EQ(card.height(), available.height());
    EXPECT_EQ(card.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The vertical bar takes its width beside the content. Without that addition it would cover
    // part of the entries, and no horizontal scrolling could reach them.
    EXPECT_EQ(card.width(), card.scrollArea()->sizeHint().width() +
                                card.scrollArea()->verticalScrollBar()->sizeHint().width());
    // Its frame ends one pixel inside the right edge, at the top of the area.
    EXPECT_EQ(card.frameGeometry().right(), available.right() - 1);
    EXPECT_EQ(card.frameGeometry().top(), available.top());
}

TEST(AboutDialog, ThePictureIsCentredOverTheWindowAndAClickClosesIt)
{
    // Half the spare room is added to the window's corner: 100 + (800 - 630) / 2 = 185 and 100 +
    // (450 - 370) / 2 = 140.
    EXPECT_EQ(VAboutDialog::centredPosition(QRect(100, 100, 800, 450), QSize(630, 370)), QPoint(185, 140));
    // One spare pixel each way gives 1, not 0: the half is rounded up, where plain integer
    // division would drop it.
    EXPECT_EQ(VAboutDialog::centredPosition(QRect(0, 0, 631, 371), QSize(630, 370)), QPoint(1, 1));

    QWidget window;
    window.setGeometry(120, 80, 900, 600);
    VAboutDialog about(&window, nullptr);
    EXPECT_EQ(about.size(), QSize(630, 370));
    // For this window the position is 120 + 135 = 255 and 80 + 115 = 195.
    EXPECT_EQ(about.pos(), VAboutDialog::centredPosition(window.geometry(), QSize(630, 370)));
    EXPECT_EQ(about.versionText(), QStringLiteral("Version 5.0.80"));
    EXPECT_EQ(about.disclaimersButton()->pos(), QPoint(46, 235));
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(about.windowFlags() & Qt::WindowStaysOnTopHint);

    // The disclaimers open modally over the picture, which stays when they are closed.
    about.show();
    QWidget* seenParent = nullptr;
    QString seenTitle;
    // The timer has to be set before the click, because click() does not return while the modal
    // dialog is open. The dialog's own event loop runs this lambda, which notes what it sees and
    // then closes the dialog.
    QTimer::singleShot(0, [&] {
        auto* disclaimers = qobject_cast<VDisclaimerDialog*>(QApplication::activeModalWidget());
        // With no disclaimers open, seenParent stays null and seenTitle empty, so the checks after
        // the click fail instead of a null pointer being used.
        if (!disclaimers)
            return;
        seenParent = disclaimers->parentWidget();
        seenTitle = disclaimers->windowTitle();
        disclaimers->findChild<QPushButton*>()->click();
    });
    about.disclaimersButton()->click();
    EXPECT_EQ(seenParent, &about);
    EXPECT_EQ(seenTitle, QStringLiteral("Vistrel Disclaimers"));
    EXPECT_TRUE(about.isVisible());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 300), QPointF(), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers the press straight to the dialog, whichever child lies at that point, and
    // returns once it is handled. The visibility can therefore be checked at once.
    QApplication::sendEvent(&about, &press);
    EXPECT_FALSE(about.isVisible());
}

TEST(DisclaimerDialog, EveryNoticeHasARowAndCloseAccepts)
{
    const QStringList notices = VDisclaimerDialog::notices();
    // Also guards constFirst() below, which must not be called on an empty list.
    ASSERT_GE(notices.size(), 3);
    EXPECT_TRUE(notices.constFirst().startsWith(QStringLiteral("Qt 6")));
    QWidget parent;
    VDisclaimerDialog dialog(&parent);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    ASSERT_NE(grid, nullptr);
    // Three notices, for example, need four rows: the loop checks rows 0 to 2, with the picture in
    // column 0 and the text in column 1, and leaves out the last.
    EXPECT_EQ(grid->rowCount(), notices.size() + 1);
    for (int row = 0; row < notices.size(); ++row) {
        QLabel* notice = labelAt(grid, row, 1);
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->text(), notices[row]);
        EXPECT_TRUE(notice->wordWrap());
        EXPECT_FALSE(labelAt(grid, row, 0)->pixmap().isNull());
    }
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    dialog.show();
    dialog.findChild<QPushButton*>()->click();
    // A dialog's result starts as Rejected, so Accepted shows that the click went through accept()
    // and did not merely hide the window.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
