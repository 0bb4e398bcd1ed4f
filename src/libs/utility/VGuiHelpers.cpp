/*
 * Builds state-dependent icons, a one-pixel divider and a list of URLs from dropped data, in
 * functions that share no state.
 */
#include "VGuiHelpers.h"

#include <QFrame>
#include <QMimeData>
#include <QRegularExpression>
#include <QString>

QIcon iconFromFiles(const char* normal, const char* hover, const char* checked)
{
    QIcon icon;
    icon.addFile(QString::fromUtf8(normal), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QString::fromUtf8(hover), QSize(), QIcon::Active, QIcon::Off);
    if (checked)
        icon.addFile(QString::fromUtf8(checked), QSize(), QIcon::Normal, QIcon::On);
    return icon;
}

QList<QUrl> urlsFromMimeData(const QMimeData* data)
{
    if (!data)
        return {};
    if (const QList<QUrl> dropped = data->urls(); !dropped.isEmpty())
        return dropped;
    static const QRegularExpression separators(QStringLiteral("[\\r\\n\\s]"));
    QList<QUrl> urls;
    // Splitting at each single separator leaves empty parts, which are dropped below:
    // "a.png\r\nb.png" gives "a.png", "" and "b.png".
    for (const QString& part : data->text().split(separators)) {
        const QUrl url(part);
        if (!part.isEmpty() && url.isValid())
            urls.append(url);
    }
    return urls;
}

// The frame has no parent yet, so the caller must give it one or delete it.
QFrame* dividerLine()
{
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("VDividerLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}
