// The query server over the application context and the real render API (the box scene lit by
// the samples' studio): a material preview
// a client asks for renders on the server's worker with the engine, and its pixels are the ones
// the API's own preview gives for that material.
#include "VContext.h"
#include "VQueryServer.h"
#include "capture_sink.h"

#include "render_api/tvkRT_drained_api.h"
#include "runtime/tvk_files.h"
#include "scene/tvk_material.h"
#include "tvkRT_init_parm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{

bool waitFor(const std::function<bool()>& condition, int limitMs = 120000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class QueryServerEnginePreviewTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The sphere is lit by the samples' studio environment.
        tvk_add_path(VISTREL_TEST_DATA "/../../samples");
        tvkRT_init_parm parm;
        parm.fallback_home = ".";
        ASSERT_EQ(api.init(&parm), 0);
        ASSERT_EQ(api.load_scene(VISTREL_TEST_DATA "/box.bip"), 0);
        ASSERT_EQ(api.setup_scene(true), 0);
        context->setRealtimeApi(&api);
        // No daemon: its port setting names a closed port, and no daemon program is beside.
        QSettings(QStringLiteral("Tarvik"), QStringLiteral("Vistrel Daemon")).setValue("daemon port", 1);
        server.setDaemonFolder(folder.path());
        server.setHost(context);
        ASSERT_TRUE(server.restart());
    }
    void TearDown() override
    {
        server.stop();
        context->setRealtimeApi(nullptr);
        api.wait_for_commands();
        api.exit();
    }
    // Sends one request and waits for one answer.
    QByteArray askOnce(const QByteArray& body)
    {
        QTcpSocket client;
        client.connectToHost(QStringLiteral("127.0.0.1"), server.queryPort());
        if (!client.waitForConnected(10000))
            return {};
        const qint32 n = qToLittleEndian(qint32(body.size()));
        client.write(reinterpret_cast<const char*>(&n), 4);
        client.write(body);
        QByteArray buffer;
        waitFor([&] {
            buffer.append(client.readAll());
            return buffer.size() >= 4 && buffer.size() >= 4 + qFromLittleEndian<qint32>(buffer.constData());
        });
        return buffer.size() >= 4 ? buffer.mid(4) : QByteArray();
    }
    static QByteArray pixelsOf(const QByteArray& answer)
    {
        QXmlStreamReader reader(answer);
        if (!reader.readNextStartElement() || reader.name() != QStringLiteral("image_data"))
            return {};
        return QByteArray::fromBase64(reader.readElementText().toLatin1());
    }
    // The API's own preview of the material, rendered here on the test's thread.
    std::vector<unsigned char> directPreview(int id, int size)
    {
        std::vector<unsigned char> rgba(size_t(size) * size * 4, 0);
        EXPECT_TRUE(api.begin_material_preview(2));
        EXPECT_TRUE(api.render_material_preview(tvk_material_get(api.scene(), id), size, size, rgba.data()));
        EXPECT_TRUE(api.end_material_preview());
        return rgba;
    }

    QTemporaryDir folder;
    VContext* context = VContext::instance();
    tvkRT_drained_api api;
    VQueryServer server;
};

TEST_F(QueryServerEnginePreviewTest, AClientsPreviewHasTheApisOwnPixels)
{
    constexpr int kSize = 32;
    const tvkMaterial* red = tvk_material_find(api.scene(), "Red Plastic");
    ASSERT_NE(red, nullptr);
    const QByteArray served = pixelsOf(askOnce(
        QStringLiteral("<get_material_rendering id=\"%1\" size=\"%2\"/>").arg(red->id).arg(kSize).toUtf8()));
    ASSERT_EQ(served.size(), kSize * kSize * 4);
    const std::vector<unsigned char> direct = directPreview(red->id, kSize);
    ASSERT_TRUE(
        std::equal(direct.begin(), direct.end(), reinterpret_cast<const unsigned char*>(served.data())))
        << "the served preview differs from the API's own";
    // And it is the red sphere on an empty background, not an empty picture.
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const unsigned char*>(served.data()) + (y * kSize + x) * 4;
    };
    EXPECT_EQ(pixel(kSize / 2, kSize / 2)[3], 255);
    EXPECT_GT(pixel(kSize / 2, kSize / 2)[0],
              2 * std::max(pixel(kSize / 2, kSize / 2)[1], pixel(kSize / 2, kSize / 2)[2]));
    EXPECT_EQ(pixel(0, 0)[3], 0);
}

TEST_F(QueryServerEnginePreviewTest, AnUnknownMaterialIsNamedInTheAnswer)
{
    const QByteArray answer = askOnce("<get_material_rendering id=\"99\" size=\"8\"/>");
    EXPECT_TRUE(answer.contains("<error>Could not find material: 99</error>")) << answer.constData();
}

// Quitting while a large preview renders: the server stops it and waits for the worker, and
// the API is left as it was: no stop request behind, and the next preview renders whole.
TEST_F(QueryServerEnginePreviewTest, StoppingTheServerMidPreviewLeavesTheApiAsItWas)
{
    const tvkMaterial* red = tvk_material_find(api.scene(), "Red Plastic");
    ASSERT_NE(red, nullptr);
    CaptureSink sink;
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), server.queryPort());
    ASSERT_TRUE(client.waitForConnected(10000));
    const QByteArray body =
        QStringLiteral("<get_material_rendering id=\"%1\" size=\"1024\"/>").arg(red->id).toUtf8();
    const qint32 n = qToLittleEndian(qint32(body.size()));
    client.write(reinterpret_cast<const char*>(&n), 4);
    client.write(body);
    // Stopped once the engine renders it.
    ASSERT_TRUE(waitFor([&] { return sink.texts("info").find("Begin rendering") != std::string::npos; }));
    server.stop();
    EXPECT_FALSE(server.isRenderingPreview());
    EXPECT_FALSE(api.stop_requested());

    constexpr int kSize = 16;
    const std::vector<unsigned char> after = directPreview(red->id, kSize);
    EXPECT_EQ(after[size_t((kSize / 2 * kSize + kSize / 2) * 4 + 3)], 255) << "the sphere is missing";
}

} // namespace
