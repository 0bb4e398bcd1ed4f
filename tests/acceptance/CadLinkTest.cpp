// The CAD link of the running program, with plug-ins of the test's own on a port of its own: a
// peer that connects and says nothing opens no dialog and keeps nobody waiting, and the box that
// tells of a refused stream leaves the link answering the plug-ins that come while it is open.
#include "Driver.h"
#include "LinkPeer.h"
#include "ReservedPort.h"
#include "VLinkWire.h"

#include <QJsonArray>
#include <QJsonObject>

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
