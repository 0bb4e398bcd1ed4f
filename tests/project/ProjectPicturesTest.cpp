// Every picture the project window's pages name is served by the resources linked with them:
// a path missing there shows as an empty tab or tool button.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace
{

// The ":/ui/project/…" and ":ui/project/…" paths named in the project folder's sources.
QSet<QString> namedPictures()
{
    const QRegularExpression quoted(QStringLiteral("\":/?ui/project/[^\"]+\\.png\""));
    QSet<QString> paths;
    const QDir folder(QStringLiteral(PROJECT_SOURCE_FOLDER));
    for (const QString& name :
         folder.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = quoted.globalMatch(text); match.hasNext();) {
            const QString found = match.next().captured();
            paths.insert(found.mid(1, found.size() - 2));
        }
    }
    return paths;
}

TEST(ProjectPictures, EveryNamedPictureLoads)
{
    const QSet<QString> paths = namedPictures();
    // The tabs alone name eight; fewer means the sources were not read.
    ASSERT_GE(paths.size(), 8);
    ASSERT_TRUE(paths.contains(QStringLiteral(":/ui/project/project_scene_icon_active.png")));
    QStringList missing;
    for (const QString& path : paths) {
        if (QImage(path).isNull())
            missing << path;
    }
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
