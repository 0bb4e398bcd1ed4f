// Every picture the project window's pages (the material pages among them), the shared widgets
// and the scene-tree model (the scene tree's node icons) name is served by the resources linked
// with them: a path missing there shows as an empty tab, tool button or tree row.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

namespace
{

// The ":/ui/…" and ":ui/…" picture paths named in the sources of the project and widgets
// folders and of the scene-tree model, quoted or inside a style sheet's url().
QSet<QString> namedPictures()
{
    const QRegularExpression named(QStringLiteral(":/?ui/[A-Za-z0-9_./-]+\\.png"));
    QStringList files = {QStringLiteral(SCENE_TREE_MODEL_SOURCE)};
    for (const char* path :
         {PROJECT_SOURCE_FOLDER, PROJECT_SOURCE_FOLDER "/materials", WIDGETS_SOURCE_FOLDER}) {
        const QDir folder(QString::fromUtf8(path));
        for (const QString& name :
             folder.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files))
            files << folder.filePath(name);
    }
    QSet<QString> paths;
    for (const QString& name : files) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = named.globalMatch(text); match.hasNext();)
            paths.insert(match.next().captured());
    }
    return paths;
}

TEST(ProjectPictures, EveryNamedPictureLoads)
{
    const QSet<QString> paths = namedPictures();
    // The tabs alone name eight; fewer means the sources were not read.
    ASSERT_GE(paths.size(), 8);
    ASSERT_TRUE(paths.contains(QStringLiteral(":/ui/project/project_scene_icon_active.png")));
    // The scene tree's node icons and branch lines are among them.
    ASSERT_TRUE(paths.contains(QStringLiteral(":ui/project/animation_switch_icon.png")));
    ASSERT_TRUE(paths.contains(QStringLiteral(":ui/branch-open.png")));
    // The map pages' placement button.
    ASSERT_TRUE(paths.contains(QStringLiteral(":/ui/project/position_tool.png")));
    QStringList missing;
    for (const QString& path : paths) {
        if (QImage(path).isNull())
            missing << path;
    }
    missing.sort();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace
