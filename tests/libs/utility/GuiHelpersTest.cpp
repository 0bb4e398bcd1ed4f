/*
 * Checks how dropped data becomes a list of URLs and how picture files become an icon with several
 * states. The URL tests fill a QMimeData and compare the whole list, so order counts. The icon
 * test writes flat colour pictures and tells by colour which file served a mode and state.
 */
#include "VGuiHelpers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

TEST(UrlsFromMimeData, UrlsWinOverText)
{
    QMimeData data;
    data.setText("ignored.png other.png");
    data.setUrls({QUrl::fromLocalFile("/tmp/a.png")});
    EXPECT_EQ(urlsFromMimeData(&data), QList<QUrl>{QUrl::fromLocalFile("/tmp/a.png")});
}

TEST(UrlsFromMimeData, TextIsSplitAtLineBreaksAndWhiteSpace)
{
    QMimeData data;
    data.setText("a b");
    EXPECT_EQ(urlsFromMimeData(&data), (QList<QUrl>{QUrl("a"), QUrl("b")}));

    // Runs of separators, here CRLF, a double newline with a tab, and trailing spaces, must not
    // produce empty URLs.
    data.setText("file:///x/one.png\r\nfile:///x/two.png\n\n\tthree  ");
    EXPECT_EQ(urlsFromMimeData(&data),
              (QList<QUrl>{QUrl("file:///x/one.png"), QUrl("file:///x/two.png"), QUrl("three")}));

    // Parts that are no valid URL are left out.
    data.setText("http://[oops ok");
    // The bracket opens an IPv6 host that is not closed, so QUrl rejects that part; the part after
    // it is still used.
    EXPECT_EQ(urlsFromMimeData(&data), QList<QUrl>{QUrl("ok")});

    QMimeData empty;
    EXPECT_TRUE(urlsFromMimeData(&empty).isEmpty());
}

TEST(IconFromFiles, EachFileServesItsModeAndState)
{
    QTemporaryDir dir;
    const auto picture = [&](const char* name, QRgb colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        image.save(path, "PNG");
        return path.toUtf8();
    };
    // The byte arrays must stay alive through the calls below, which receive bare pointers into
    // them.
    const QByteArray normal = picture("n.png", qRgb(255, 0, 0));
    const QByteArray hover = picture("h.png", qRgb(0, 255, 0));
    const QByteArray checked = picture("c.png", qRgb(0, 0, 255));

    const auto colourOf = [](const QIcon& icon, QIcon::Mode mode, QIcon::State state) {
        // A device pixel ratio of 1.0 keeps the pixmap at 8 x 8 on any screen, so pixel (4, 4)
        // exists.
        return icon.pixmap(QSize(8, 8), 1.0, mode, state).toImage().pixel(4, 4);
    };
    const QIcon three = iconFromFiles(normal.constData(), hover.constData(), checked.constData());
    EXPECT_EQ(colourOf(three, QIcon::Normal, QIcon::Off), qRgb(255, 0, 0));
    EXPECT_EQ(colourOf(three, QIcon::Active, QIcon::Off), qRgb(0, 255, 0));
    EXPECT_EQ(colourOf(three, QIcon::Normal, QIcon::On), qRgb(0, 0, 255));

    // Without a checked picture the checked state falls back to the normal one.
    const QIcon two = iconFromFiles(normal.constData(), hover.constData());
    EXPECT_EQ(colourOf(two, QIcon::Normal, QIcon::On), qRgb(255, 0, 0));
}
