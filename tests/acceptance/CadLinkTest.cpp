// The CAD link of the running program, with plug-ins of the test's own on a port of its own: a
// peer that connects and says nothing opens no dialog and keeps nobody waiting, and the box that
// tells of a refused stream leaves the link answering the plug-ins that come while it is open.
// Values streamed that no scene can hold never reach the file the program saves afterwards.
#include "Driver.h"
#include "LinkPeer.h"
#include "ReservedPort.h"
#include "RoadSupport.h"
#include "VLinkWire.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{

// The title of the box an import error is shown in.
const QString kErrorTitle = QStringLiteral("Vistrel 5 Import Error");

// A visible top-level window of the program with this title or of this class.
bool windowShown(Driver& driver, const QString& title, const QString& className = QString())
{
    for (const QJsonValue& value : driver.windows().value(QLatin1String("windows")).toArray()) {
        const QJsonObject window = value.toObject();
        if ((!title.isEmpty() && window.value(QLatin1String("title")).toString() == title) ||
            (!className.isEmpty() && window.value(QLatin1String("class")).toString() == className))
            return true;
    }
    return false;
}

// A peer connected to the link, once the program listens.
std::unique_ptr<LinkPeer> connectedPeer(int port)
{
    std::unique_ptr<LinkPeer> peer;
    if (!Driver::waitUntil([&] {
            peer = std::make_unique<LinkPeer>();
            return peer->connectTo(port);
        }))
        return nullptr;
    peer->limitWaits(Driver::kWaitMs / 1000);
    return peer;
}

// The identifier of the link's answer to a hello ("VISTREL-LINK-ACK" when served,
// "VISTREL-LINK-BSY" when told the link is busy), or an empty text when none came before the
// peer's wait ran out.
std::string answerTo(const LinkPeer& peer)
{
    peer.send(frame(vistrel_link::Handshake, handshakePayload(vistrel_link::kLinkRequestVersion)));
    Bytes answer(64);
    size_t got = 0;
    while (got < answer.size()) {
        const ssize_t n = ::recv(peer.handle, answer.data() + got, answer.size() - got, 0);
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got >= 24 ? std::string(answer.begin() + 8, answer.begin() + 24) : std::string();
}

// The camera "active" at (NaN, 1, -5): a stream the program refuses whole.
void sendNanCamera(const LinkPeer& peer)
{
    using namespace vistrel_link;
    PayloadBytes position;
    position.i32(5).text("position").pad4(); // 5: a vector of three doubles
    position.f64(std::nan("")).f64(1.0).f64(-5.0);
    peer.send(frame(BeginCamera, PayloadBytes().text("active").bytes));
    peer.send(frame(Parameter, position.bytes));
    peer.send(frame(EndCamera, {}));
}

} // namespace

TEST(CadLink, ASilentPeerOpensNoDialogAndARefusalsBoxLeavesTheLinkAnswering)
{
    Driver driver;
    const ReservedPort reserved;
    const int port = reserved.port();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(driver.start({QStringLiteral("-linkport"), QString::number(port),
                              driver.copyTestData(QStringLiteral("cube.bip"))}));
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));

    // A plug-in that connects and says nothing: another that comes meanwhile is told at once
    // that the link is busy, and no import dialog opens for the silent one.
    std::unique_ptr<LinkPeer> silent = connectedPeer(port);
    ASSERT_TRUE(silent) << "the program does not listen on its link port";
    LinkPeer other;
    ASSERT_TRUE(other.connectTo(port));
    other.limitWaits(Driver::kWaitMs / 1000);
    EXPECT_EQ(answerTo(other), "VISTREL-LINK-BSY");
    EXPECT_TRUE(driver.windows().value(QLatin1String("activeModal")).isNull())
        << "a dialog opened for a peer that said nothing";
    EXPECT_FALSE(windowShown(driver, QString(), QStringLiteral("VImportProgressDialog")));

    // A plug-in streams a camera that is not a number, refused with a box. It is served once
    // the link has given up on the silent peer (until then it is told the link is busy).
    std::unique_ptr<LinkPeer> refused;
    ASSERT_TRUE(Driver::waitUntil([&] {
        refused = connectedPeer(port);
        return refused && answerTo(*refused) == "VISTREL-LINK-ACK";
    })) << "the link never served a plug-in after the silent one";
    sendNanCamera(*refused);
    refused->finishSending();
    ASSERT_TRUE(Driver::waitUntil([&] { return windowShown(driver, kErrorTitle); }))
        << "the refused stream shows no box";

    // While the box is open, a plug-in that connects is answered (served), not left waiting
    // until the user closes the box.
    LinkPeer next;
    ASSERT_TRUE(next.connectTo(port));
    next.limitWaits(Driver::kWaitMs / 1000);
    EXPECT_EQ(answerTo(next), "VISTREL-LINK-ACK") << "the link answered nobody while the box was open";
    next.finishSending();
    EXPECT_TRUE(windowShown(driver, kErrorTitle)) << "the box closed without the user";
}

namespace
{

// The numbers of the first "vertices" list after the object's name in a saved scene.
QStringList savedVertices(const QByteArray& scene, const QByteArray& object)
{
    const qsizetype at = scene.indexOf("\"" + object + "\"");
    const qsizetype list = at < 0 ? -1 : scene.indexOf("\"vertices\" point[] {", at);
    const qsizetype end = list < 0 ? -1 : scene.indexOf('}', list);
    if (end < 0)
        return {};
    const qsizetype open = scene.indexOf('{', list) + 1;
    return QString::fromUtf8(scene.mid(open, end - open))
        .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The project window, opened with its tool button when it is not shown yet; true once its
// Camera page's tab shows.
bool showProjectWindow(Driver& driver)
{
    const auto cameraTabShown = [&] {
        for (const Entry& tab : driver.tabs())
            if (tab.text == QLatin1String("Camera"))
                return true;
        return false;
    };
    if (cameraTabShown())
        return true;
    return driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))) &&
           Driver::waitUntil(cameraTabShown);
}

// Whether the scene tree has a row of that text, its rows opened with clicks on their expanders
// until it shows or none is left closed.
bool treeShows(Driver& driver, const QString& text)
{
    for (;;) {
        if (driver.item(sceneTree(), text, 0))
            return true;
        bool opened = false;
        for (const Entry& row : driver.items(sceneTree()))
            if (row.expandable && !row.expanded) {
                driver.screen().click(row.expander.center());
                Driver::waitUntil([&] {
                    for (const Entry& now : driver.items(sceneTree()))
                        if (now.text == row.text && now.expanded)
                            return true;
                    return false;
                });
                opened = true;
                break;
            }
        if (!opened)
            return false;
    }
}

// Front on the project window's Camera page: the view fitted to the scene's box as it is now.
void chooseFrontView(Driver& driver)
{
    ASSERT_TRUE(showProjectWindow(driver));
    ASSERT_TRUE(driver.clickTab(QStringLiteral("Camera")));
    ASSERT_TRUE(driver.click(Find::named(QStringLiteral("viewOrientation"))));
    ASSERT_TRUE(
        driver.clickItem(Find::ofClass(QStringLiteral("QComboBoxListView")), QStringLiteral("Front")));
    ASSERT_TRUE(Driver::waitUntil([&] {
        return driver.widgets(Find{QStringLiteral("viewOrientation"), {}, QStringLiteral("Front")}).size() ==
               1;
    }));
}

} // namespace

// A plug-in streams a box with a corner at infinity, or the camera "active" with no direction;
// the user takes a standard view, saves with File > Save As under a name typed without ".bip"
// and opens that file again. The corner went with its triangles and the camera was refused
// with a box, so the file, as the program wrote it, opens: no startup error, the box of seven
// corners, and no number in it that is not one.
TEST(CadLink, AfterStreamedNumbersNoSceneCanHoldTheSavedSceneOpensAgain)
{
    const struct {
        const char* spoiled;
        const char* savedName;
        bool refused;
    } cases[] = {
        {"inf-vertex", "corner", false},
        {"zero-direction-camera", "aimless", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoiled);
        Driver driver;
        const ReservedPort reserved;
        const int port = reserved.port();
        ASSERT_GT(port, 0);
        ASSERT_TRUE(driver.start({QStringLiteral("-linkport"), QString::number(port),
                                  driver.copyTestData(QStringLiteral("cube.bip"))}));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready"), Driver::kRenderWaitMs));

        QProcess peer;
        ASSERT_TRUE(Driver::waitUntil([&] {
            peer.start(QStringLiteral(LINK_PEER), {QString::number(port), QStringLiteral("0.5"),
                                                   QStringLiteral("-"), QLatin1String(c.spoiled)});
            peer.waitForFinished(Driver::kWaitMs);
            return peer.exitCode() == 0;
        })) << "the plug-in was not served";
        // The link's import goes on after the plug-in is done sending: its progress box holds
        // the window until the parts are placed and the scene is marked changed.
        if (!c.refused) {
            ASSERT_TRUE(Driver::waitUntil(
                [&] {
                    return windowShown(driver, QStringLiteral("Vistrel 5.0  - cube.bip*  - 64 bit")) &&
                           !windowShown(driver, QString(), QStringLiteral("VImportProgressDialog"));
                },
                Driver::kRenderWaitMs))
                << "the streamed part was not placed";
        }
        if (c.refused) {
            ASSERT_TRUE(Driver::waitUntil([&] { return windowShown(driver, kErrorTitle); }))
                << "the refused stream shows no box";
            ASSERT_TRUE(driver.clickButton(QStringLiteral("OK")));
            ASSERT_TRUE(Driver::waitUntil([&] { return !windowShown(driver, kErrorTitle); }));
        }
        ASSERT_TRUE(showProjectWindow(driver));
        if (c.refused) {
            EXPECT_FALSE(treeShows(driver, QStringLiteral("LinkedAssembly")))
                << "the refused stream placed nothing";
        } else {
            EXPECT_TRUE(Driver::waitUntil([&] { return treeShows(driver, QStringLiteral("LinkedBox")); },
                                          Driver::kRenderWaitMs))
                << "the streamed box is in the scene";
        }
        chooseFrontView(driver);

        const QString typed = driver.scratchPath(QStringLiteral("saved/") + QLatin1String(c.savedName));
        const QString saved = typed + QStringLiteral(".bip");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(typed).absolutePath()));
        ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")}));
        ASSERT_TRUE(driver.answerFileDialog(typed));
        ASSERT_TRUE(Driver::waitUntil([&] { return QFileInfo::exists(saved); })) << "saved with its suffix";
        ASSERT_TRUE(Driver::waitUntil(
            [&] { return driver.widgets(Find::ofClass(QStringLiteral("QProgressDialog"))).isEmpty(); }));
        EXPECT_FALSE(QFileInfo::exists(typed)) << "nothing saved under the bare name";

        ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(driver.answerFileDialog(saved));
        ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - ") +
                                          QLatin1String(c.savedName) + QStringLiteral(".bip"),
                                      Driver::kRenderWaitMs));
        EXPECT_FALSE(windowShown(driver, QStringLiteral("Vistrel Startup Error")));
        EXPECT_FALSE(driver.log().contains(QStringLiteral("is broken and contains invalid data")));

        const QByteArray text = readAll(saved);
        EXPECT_FALSE(QString::fromUtf8(text).contains(
            QRegularExpression(QStringLiteral("\\b(nan|inf)"), QRegularExpression::CaseInsensitiveOption)));
        EXPECT_FALSE(text.contains("\"direction\" vector 0 0 0"));
        if (!c.refused) {
            EXPECT_EQ(savedVertices(text, "LinkedBox").size(), 7 * 3);
        }
    }
}
