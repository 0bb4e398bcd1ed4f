// The program's test probe asked directly: what it reports of shown widgets, rows, menus and
// the pointer, and its socket (only with the variable set, the owner's alone, bad lines
// answered with an error).
#include "VTestProbe.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/stat.h>

namespace
{

// Calls the probe's answer function in this process, without its socket. An empty name leaves the
// key out of the request altogether, which is how the menu test asks with no name.
QJsonObject ask(const char* op, const QString& name = QString())
{
    QJsonObject request{{QStringLiteral("op"), QLatin1String(op)}};
    if (!name.isEmpty())
        request.insert(QStringLiteral("name"), name);
    return VTestProbe::answer(request);
}

// The probe gives a rectangle as four numbers: x, y, width, height. A value that is no array reads
// as four zeros, so a missing rectangle fails a comparison instead of crashing.
QRect rectOf(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

// Keeps the order of the list, and an entry without a text becomes an empty string, so comparing
// the result checks the order and number of entries too.
QStringList texts(const QJsonArray& list)
{
    QStringList found;
    for (const QJsonValue& value : list)
        found << value.toObject().value(QStringLiteral("text")).toString();
    return found;
}

// googletest builds a new fixture for each test, so each starts with its own window. The members
// are widgets, so the QApplication made in main must exist before a test runs.
class TestProbe : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        window.setObjectName(QStringLiteral("probeWindow"));
        window.setWindowTitle(QStringLiteral("Probe window"));
        // Built on the window, the layout makes the widgets added to it the window's children, and
        // the window deletes them; nothing here deletes them by hand.
        auto* layout = new QVBoxLayout(&window);
        layout->setMenuBar(menuBar);
        menuBar->setObjectName(QStringLiteral("bar"));
        QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
        file->setObjectName(QStringLiteral("fileMenu"));
        file->addAction(QStringLiteral("&Import..."));
        file->addSeparator();
        file->addAction(QStringLiteral("Save"))->setEnabled(false);
        ok->setObjectName(QStringLiteral("ok"));
        field->setObjectName(QStringLiteral("field"));
        // Shares its name with the shown button, so a search by that name must tell the two apart
        // by visibility.
        hidden->setObjectName(QStringLiteral("ok"));
        tree->setObjectName(QStringLiteral("tree"));
        auto* scene = new QTreeWidgetItem(tree, {QStringLiteral("Scene")});
        new QTreeWidgetItem(scene, {QStringLiteral("Base")});
        auto* pin = new QTreeWidgetItem(scene, {QStringLiteral("Pin")});
        // The pin is never expanded, so this row exists in the tree but is out of the user's
        // reach.
        new QTreeWidgetItem(pin, {QStringLiteral("Inside the collapsed pin")});
        scene->setExpanded(true);
        pin->setSelected(true);
        // The casts give the braced list one element type; the pointers' own classes differ, and
        // the loop could not deduce one.
        for (QWidget* widget : {static_cast<QWidget*>(ok), static_cast<QWidget*>(field),
                                static_cast<QWidget*>(hidden), static_cast<QWidget*>(tree)})
            layout->addWidget(widget);
        // An explicit hide outlasts the show of the window below, which shows the other children.
        hidden->hide();
        window.move(100, 50);
        window.show();
        // Places on the screen are dependable once the window is exposed. A failure here keeps the
        // test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
    QMenuBar* menuBar = new QMenuBar;
    QPushButton* ok = new QPushButton(QStringLiteral("&OK"));
    QLineEdit* field = new QLineEdit(QStringLiteral("typed"));
    QPushButton* hidden = new QPushButton(QStringLiteral("Hidden"));
    QTreeWidget* tree = new QTreeWidget;
};

} // namespace

TEST_F(TestProbe, ShownWidgetsAreFoundByNameClassAndTextAtTheirPlaceOnTheScreen)
{
    const QJsonArray named = ask("widgets", QStringLiteral("ok")).value(QStringLiteral("widgets")).toArray();
    ASSERT_EQ(named.size(), 1) << "the hidden button of the same name is not listed";
    const QJsonObject button = named.first().toObject();
    // A widget's text keeps its mnemonic sign, unlike the menu entries' texts.
    EXPECT_EQ(button.value(QStringLiteral("text")).toString(), QStringLiteral("&OK"));
    EXPECT_EQ(button.value(QStringLiteral("class")).toString(), QStringLiteral("QPushButton"));
    EXPECT_EQ(button.value(QStringLiteral("window")).toString(), QStringLiteral("probeWindow"));
    // The window's inside starts where its frame (placed at 100, 50) ends.
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(100, 50));
    // The button is a direct child of the window, so its position plus the corner of the window's
    // inside is its place on the screen.
    EXPECT_EQ(rectOf(button.value(QStringLiteral("rect"))),
              QRect(window.geometry().topLeft() + ok->pos(), ok->size()));

    const QJsonObject byText = VTestProbe::answer({{QStringLiteral("op"), QStringLiteral("widgets")},
                                                   {QStringLiteral("class"), QStringLiteral("QLineEdit")},
                                                   {QStringLiteral("text"), QStringLiteral("typed")}});
    EXPECT_EQ(texts(byText.value(QStringLiteral("widgets")).toArray()), QStringList{QStringLiteral("typed")});
    // The class still matches and the text does not: conditions given together must all hold.
    const QJsonObject none = VTestProbe::answer({{QStringLiteral("op"), QStringLiteral("widgets")},
                                                 {QStringLiteral("class"), QStringLiteral("QLineEdit")},
                                                 {QStringLiteral("text"), QStringLiteral("other")}});
    EXPECT_TRUE(none.value(QStringLiteral("widgets")).toArray().isEmpty());
}

// A widget whose whole inside is a child's (a header under its viewport, a panel filled by a
// scroll area) shows where its children show.
TEST_F(TestProbe, AWidgetItsChildrenCoverIsShownWhereTheyShow)
{
    const QJsonArray headers = VTestProbe::answer({{QStringLiteral("op"), QStringLiteral("widgets")},
                                                   {QStringLiteral("class"), QStringLiteral("QHeaderView")}})
                                   .value(QStringLiteral("widgets"))
                                   .toArray();
    ASSERT_EQ(headers.size(), 1) << "the tree's header";
    const QHeaderView* header = tree->header();
    const QRect onScreen(header->mapToGlobal(QPoint(0, 0)), header->size());
    EXPECT_EQ(rectOf(headers.first().toObject().value(QStringLiteral("rect"))), onScreen);
    // Nothing cuts the header off, so its shown part is its whole rectangle, although its viewport
    // lies over it.
    EXPECT_EQ(rectOf(headers.first().toObject().value(QStringLiteral("shown"))), onScreen);
}

TEST_F(TestProbe, RowsAreTheOnesAUserCanReachWithTheirSelection)
{
    const QJsonObject answer = ask("items", QStringLiteral("tree"));
    ASSERT_TRUE(answer.value(QStringLiteral("ok")).toBool());
    const QJsonArray rows = answer.value(QStringLiteral("items")).toArray();
    EXPECT_EQ(texts(rows),
              QStringList({QStringLiteral("Scene"), QStringLiteral("Base"), QStringLiteral("Pin")}))
        << "a collapsed row's children are not listed";
    // Depth counts from 0 at the top: Scene is 0, its child Pin is 1.
    EXPECT_EQ(rows[2].toObject().value(QStringLiteral("depth")).toInt(), 1);
    EXPECT_TRUE(rows[2].toObject().value(QStringLiteral("selected")).toBool());
    EXPECT_FALSE(rows[1].toObject().value(QStringLiteral("selected")).toBool());
    // The item's rectangle is relative to the viewport, which starts below the header. Mapping it
    // through the tree itself would put it too high by the header's height.
    const QRect pinRect = tree->visualItemRect(tree->topLevelItem(0)->child(1));
    EXPECT_EQ(rectOf(rows[2].toObject().value(QStringLiteral("rect"))),
              QRect(tree->viewport()->mapToGlobal(pinRect.topLeft()), pinRect.size()));

    EXPECT_FALSE(ask("items", QStringLiteral("nothing")).value(QStringLiteral("ok")).toBool());
}

TEST_F(TestProbe, MenuEntriesLeaveOutSeparatorsAndMnemonics)
{
    const QJsonObject bar = ask("actions", QStringLiteral("bar"));
    EXPECT_EQ(texts(bar.value(QStringLiteral("actions")).toArray()), QStringList{QStringLiteral("File")});
    // Without a name and with no menu open, the menu bar answers.
    EXPECT_EQ(texts(ask("actions").value(QStringLiteral("actions")).toArray()),
              QStringList{QStringLiteral("File")});

    QMenu* file = menuBar->findChild<QMenu*>(QStringLiteral("fileMenu"));
    // popup returns at once, where exec would block the test until the menu closed.
    file->popup(QPoint(100, 80));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    // The same request without a name, answered by the menu bar above, now goes to the open menu.
    const QJsonArray entries = ask("actions").value(QStringLiteral("actions")).toArray();
    EXPECT_EQ(texts(entries), QStringList({QStringLiteral("Import..."), QStringLiteral("Save")}));
    EXPECT_TRUE(entries[0].toObject().value(QStringLiteral("enabled")).toBool());
    EXPECT_FALSE(entries[1].toObject().value(QStringLiteral("enabled")).toBool());
    file->close();
}

TEST_F(TestProbe, ADragShowsInTheCursorItPutsOverTheApplication)
{
    struct Case {
        std::optional<Qt::CursorShape> cursor;
        bool dragging, accepting;
    };
    // No override cursor means no drag; the copy cursor is a drag over a place that accepts it,
    // the forbidden cursor a drag over one that does not. The wait cursor is an override too, but
    // no drag.
    for (const Case& c : {Case{{}, false, false}, Case{Qt::DragCopyCursor, true, true},
                          Case{Qt::ForbiddenCursor, true, false}, Case{Qt::WaitCursor, false, false}}) {
        if (c.cursor)
            QGuiApplication::setOverrideCursor(QCursor(*c.cursor));
        const QJsonObject pointer = ask("pointer");
        EXPECT_EQ(pointer.value(QStringLiteral("dragging")).toBool(), c.dragging)
            << int(c.cursor.value_or(Qt::ArrowCursor));
        EXPECT_EQ(pointer.value(QStringLiteral("accepting")).toBool(), c.accepting)
            << int(c.cursor.value_or(Qt::ArrowCursor));
        // Override cursors stack up for the whole application, so each one set is taken off before
        // the next case. The EXPECT checks do not return early, so this is reached even after a
        // failure.
        if (c.cursor)
            QGuiApplication::restoreOverrideCursor();
    }
}

TEST_F(TestProbe, ListensOnlyWithTheVariableOnASocketOfTheOwnersOwn)
{
    // Clears a value the test run may have inherited, so that the first check really runs without
    // the variable.
    qunsetenv(VTestProbe::kVariable);
    EXPECT_EQ(VTestProbe::startFromEnvironment(nullptr), nullptr);

    // Declared before the probe, so the folder is removed after the probe is gone.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("probe"));
    qputenv(VTestProbe::kVariable, path.toUtf8());
    // Started without a parent, the probe belongs to the unique_ptr.
    std::unique_ptr<VTestProbe> probe(VTestProbe::startFromEnvironment(nullptr));
    qunsetenv(VTestProbe::kVariable);
    ASSERT_NE(probe, nullptr);
    struct stat info = {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &info), 0);
    // The mask 077 keeps the bits of group and others: mode 0700 gives 0, while 0755 would give
    // 055.
    EXPECT_EQ(info.st_mode & 077, 0u) << "group and others have no access";

    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(5000));
    // Both requests go in one write, split by the newlines. The bad line comes first, so the
    // second answer also shows that the connection outlives an error.
    client.write("not json\n{\"op\":\"widgets\",\"name\":\"field\"}\n");
    QList<QJsonObject> answers;
    // Client and probe live in this one process, so the wait has to keep handling events for the
    // answers to arrive.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Takes whole lines alone; an answer that has arrived in part stays buffered until the
            // next round.
            while (client.canReadLine())
                answers << QJsonDocument::fromJson(client.readLine()).object();
            return answers.size() == 2;
        },
        5000));
    EXPECT_FALSE(answers[0].value(QStringLiteral("ok")).toBool());
    EXPECT_FALSE(answers[0].value(QStringLiteral("error")).toString().isEmpty());
    EXPECT_EQ(texts(answers[1].value(QStringLiteral("widgets")).toArray()),
              QStringList{QStringLiteral("typed")});
}

int main(int argc, char** argv)
{
    // Test discovery runs the binary without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Reads the platform variable as it is built, so the default above has to be set first.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
