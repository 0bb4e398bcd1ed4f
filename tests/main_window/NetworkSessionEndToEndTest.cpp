// A realtime network session from the program's Render menu: a scripted network queue program
// lists the cluster "Main", takes the session job and, on the master's address, two render
// slave programs on 127.0.0.1 join and render the cube scene into the realtime view. The
// diagnostics list both slaves, and stopping gives the view its own renderer back. A picture of
// the view during the session is kept in the build folder for a look.
#include "MainWindowTestSupport.h"
#include "NetworkDialogTestSupport.h"
#include "RTNetwork.h"
#include "RTSlave.h"
#include "VRealtimeNetworkDiagnosticsDialog.h"
#include "VRealtimeNetworkDialog.h"
#include "VCentralWidget.h"
#include "VRenderContext.h"
#include "tvkRT_api.h"

#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

QAction* renderMenuEntry(QMainWindow& window, const QString& text)
{
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() && top->text().remove(QLatin1Char('&')) == QLatin1String("Render"))
            for (QAction* action : top->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// A render slave program with the session's secret, as the queue starts it; killed when the
// test ends.
struct Slave {
    Slave(const QString& host, int port, int id, const QString& sceneDir, const QString& secret)
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VISTREL_RT_SECRET"), secret);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(RTSLAVE),
                      {"--host", host, "--port", QString::number(port), "--id", QString::number(id),
                       "--scene-dir", sceneDir, "--cores", "1"});
    }
    ~Slave()
    {
        process.kill();
        process.waitForFinished(10000);
    }
    QProcess process;
};

} // namespace

TEST_F(MainWindowTest, ARealtimeNetworkSessionRendersTheViewOnTwoSlaves)
{
    using rtnrtest::waitUntil;
    const QString scenes = scratch.filePath(QStringLiteral("sessions"));
    ASSERT_TRUE(QDir().mkpath(scenes));
    qputenv("VISTREL_RT_MASTER_HOST", "127.0.0.1");
    const std::unique_ptr<int, void (*)(int*)> unset(nullptr,
                                                     [](int*) { qunsetenv("VISTREL_RT_MASTER_HOST"); });
    rtnrtest::ScriptedQueue queue;
    std::vector<std::unique_ptr<Slave>> slaves;
    queue.onPacket = [&](const rtnrtest::Received& packet) {
        if (packet.type == QueueMessage::SessionMasterAddress)
            for (int id : {1, 2})
                slaves.push_back(std::make_unique<Slave>(packet.values.value("host").toString(),
                                                         packet.values.value("port").toInt(), id, scenes,
                                                         packet.values.value("secret").toString()));
    };

    start(optionsFor(QStringLiteral(VISTREL_TEST_DATA "/cube.bip")),
          [&](VConfigurationContext& configuration) { configuration.sceneFolder = scenes; });
    ASSERT_TRUE(window->startupDone());
    VRenderContext* render = context->renderContext();
    tvkRT_api* local = render->currentApi();
    ASSERT_NE(local, nullptr);

    QAction* entry = renderMenuEntry(*window, QStringLiteral("Realtime Network"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    VRealtimeNetworkDialog* dialog = child<VRealtimeNetworkDialog>();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->clusterList()->count() == 1; }));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->clusterList()->item(0)->text(), QStringLiteral("Main (12 cores)"));

    dialog->clusterList()->setCurrentRow(0);
    dialog->sessionButton()->click();
    ASSERT_EQ(queue.jobs.size(), 1u);
    EXPECT_EQ(QFileInfo(queue.jobs.front().file).absolutePath(), QFileInfo(scenes).absoluteFilePath());

    queue.send(QueueMessage::SessionStart);
    ASSERT_TRUE(waitUntil([&] { return dialog->master() && dialog->master()->slaves().size() == 2; }));
    queue.send(QueueMessage::SessionLoading);
    ASSERT_TRUE(waitUntil([&] { return render->networkSession(); }));
    tvkRT_api* network = render->currentApi();
    EXPECT_NE(network, local);
    EXPECT_EQ(dialog->statusText(), QStringLiteral("RT Session running"));
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Network Realtime Rendering Enabled")));
    // The slaves' picture reaches the view: frames come in at the view's size.
    ASSERT_TRUE(waitUntil([&] { return dialog->master()->frame() != nullptr; }));
    int width = 0, height = 0;
    local->get_resolution(&width, &height);
    EXPECT_EQ(dialog->master()->width(), width);
    EXPECT_EQ(dialog->master()->height(), height);
    // Each slave has sent a few frames of its band.
    ASSERT_TRUE(waitUntil([&] {
        const QList<RTSlave*> joined = dialog->master()->slaves();
        return std::all_of(joined.begin(), joined.end(),
                           [](const RTSlave* slave) { return slave->frames >= 3; });
    }));
    // The view draws the slaves' picture: the dark cube on the white sky, as the view showed it before.
    QImage shown;
    ASSERT_TRUE(waitUntil([&] {
        QByteArray bytes;
        if (!window->centralView()->grabImage(bytes, QSize(-1, -1), "PNG"))
            return false;
        shown = QImage::fromData(bytes, "PNG");
        return colourCount(shown) > 1;
    }));
    const QDir grabs(QStringLiteral(RENDER_DIALOG_GRAB_DIR));
    QDir().mkpath(grabs.path());
    EXPECT_TRUE(shown.save(grabs.filePath(QStringLiteral("network_session_view.png"))));

    dialog->diagnosticsButton()->click();
    VRealtimeNetworkDiagnosticsDialog* diagnostics = dialog->diagnostics();
    ASSERT_TRUE(diagnostics->isVisible());
    EXPECT_EQ(diagnostics->statisticsTable()->topLevelItemCount(), 2);
    EXPECT_TRUE(diagnostics->grab().save(grabs.filePath(QStringLiteral("network_session_diagnostics.png"))));

    dialog->sessionButton()->click();
    EXPECT_FALSE(render->networkSession());
    EXPECT_EQ(render->currentApi(), local);
    EXPECT_FALSE(diagnostics->isVisible());
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("Network")));
    ASSERT_TRUE(waitUntil([&] { return queue.count(QueueMessage::SessionEnd) == 1; }));
    EXPECT_TRUE(QDir(scenes).entryList({"*.bip"}, QDir::Files).isEmpty());
}
