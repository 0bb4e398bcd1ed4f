// The diagnostics dialog over a session master with slaves of this process (no sockets): the
// figures of the table and the frame-rate label, sorting across refreshes, the refresh timer
// following the dialog's visibility, and the switches reaching the master.
#include "FrameBuffer.h"
#include "RTNetwork.h"
#include "RTSlave.h"
#include "RTSlaveManager.h"
#include "VRealtimeNetworkDiagnosticsDialog.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace
{

// The tests fill this by position, so the member order matters: {8, 12.5f, 40, 3.25f, 96, 192}
// means 8 cores, 12.5 frames per second, frame 40, latency 3.25 and the rows from 96 up to, but
// not including, 192.
struct SlaveFigures {
    int cores;
    float fps;
    int frames;
    float latency;
    int yMin, yMax;
};

class DiagnosticsDialogTest : public ::testing::Test
{
  protected:
    // Makes a slave without a connection, sets its figures directly and registers it with the
    // master, so no test has to wait for network traffic. The returned pointer lets a test change
    // a figure between two refreshes.
    RTSlave* addSlave(const SlaveFigures& figures)
    {
        auto* slave = new RTSlave(nullptr);
        slave->cores = figures.cores;
        slave->fps = figures.fps;
        slave->frames = figures.frames;
        slave->latency = figures.latency;
        // The band takes the full width of a picture 64 wide and 192 high, so yMin and yMax have
        // to stay within 0 to 192.
        slave->setRegion(0, figures.yMin, 64, figures.yMax, 64, 192, 1);
        master.slaveManager()->addSlave(slave);
        return slave;
    }

    // Reads the seven cells of one row as shown. The index is a position in the sorted table, not
    // the order in which slaves were added, and must be below the item count: topLevelItem gives
    // null past the end.
    QStringList row(int index) const
    {
        QStringList texts;
        const QTreeWidgetItem* item = dialog.statisticsTable()->topLevelItem(index);
        for (int column = 0; column < 7; ++column)
            texts << item->text(column);
        return texts;
    }

    // Lists the FPS cells from top to bottom in display order, so comparing the list checks the
    // sorting and the number format together.
    QStringList fpsColumn() const
    {
        QStringList texts;
        for (int i = 0; i < dialog.statisticsTable()->topLevelItemCount(); ++i)
            texts << dialog.statisticsTable()->topLevelItem(i)->text(2);
        return texts;
    }

    // Declared before the dialog and therefore destroyed after it: the master a test hands to
    // setMaster outlives the dialog.
    RTNetwork master;
    VRealtimeNetworkDiagnosticsDialog dialog;
};

TEST_F(DiagnosticsDialogTest, StartsWithItsColumnsAndTheMastersDefaultSwitches)
{
    QTreeWidget* table = dialog.statisticsTable();
    QStringList headers;
    for (int i = 0; i < table->columnCount(); ++i)
        headers << table->headerItem()->text(i);
    EXPECT_EQ(headers, (QStringList{"IP", "Cores", "FPS", "Frame #", "Y-start", "Y-end", "Latency"}));
    EXPECT_TRUE(table->isSortingEnabled());
    // The boxes match what a new master starts with.
    EXPECT_FALSE(dialog.syncFramesBox()->isChecked());
    EXPECT_EQ(dialog.autoLoadBalanceBox()->isChecked(), master.autoLoadBalance);
    EXPECT_EQ(dialog.showRegionsBox()->isChecked(), master.frameBuffer()->showRegions);
    EXPECT_EQ(dialog.statisticsTimer().interval(), 1000);
}

TEST_F(DiagnosticsDialogTest, WithoutAMasterTheTableAndLabelStayEmptyAndTheSwitchesAreInert)
{
    // The master has a slave, but setMaster is not called here, so nothing of it may appear in the
    // dialog.
    addSlave({8, 12.5f, 40, 3.25f, 96, 192});
    // Old text and an old row are planted first. Without them the checks below would pass even if
    // the refresh cleared nothing.
    dialog.fpsLabel()->setText(QStringLiteral("old"));
    dialog.statisticsTable()->addTopLevelItem(new QTreeWidgetItem(QStringList{"old"}));
    dialog.onStatisticsTimeout();
    EXPECT_TRUE(dialog.fpsLabel()->text().isEmpty());
    EXPECT_EQ(dialog.statisticsTable()->topLevelItemCount(), 0);

    // Taken before the clicks, so that a load balance reaching the master would show as a changed
    // number. The boxes themselves still toggle.
    const int generation = master.generation();
    dialog.showRegionsBox()->click();
    dialog.autoLoadBalanceBox()->click();
    dialog.loadBalanceButton()->click();
    EXPECT_TRUE(dialog.showRegionsBox()->isChecked());
    EXPECT_FALSE(master.frameBuffer()->showRegions);
    EXPECT_TRUE(master.autoLoadBalance);
    EXPECT_EQ(master.generation(), generation);
}

TEST_F(DiagnosticsDialogTest, EachSlaveShowsItsFigures)
{
    // 3.3 has no exact float value, so the expected cell "3.3" also catches a latency printed with
    // surplus digits.
    addSlave({8, 12.5f, 40, 3.3f, 96, 192});
    addSlave({4, 7.0f, 17, 0.5f, 0, 96});
    dialog.setMaster(&master);
    dialog.onStatisticsTimeout();
    // The average of 12.5 and 7.0, two decimals, right-aligned in six places.
    EXPECT_EQ(dialog.fpsLabel()->text(), QStringLiteral("FPS:   9.75"));
    // Has to stop the test on failure, because row() below dereferences both items.
    ASSERT_EQ(dialog.statisticsTable()->topLevelItemCount(), 2);
    // The band of rows 96 to 191 ends at the first row after it.
    const QStringList expected[] = {
        {"", "8", "12.50", "40", "96", "192", "3.3"},
        {"", "4", "7.00", "17", "0", "96", "0.5"},
    };
    QStringList rows[] = {row(0), row(1)};
    // The table sorts by its first column, which is the same for both: find them by cores.
    if (rows[0].at(1) != QStringLiteral("8"))
        std::swap(rows[0], rows[1]);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QStringList figures = rows[i];
        figures[0].clear(); // a slave without a connection has no address
        EXPECT_EQ(figures, expected[i]);
    }
}

TEST_F(DiagnosticsDialogTest, OneSlaveAtTwelveAndAHalfFramesShowsTheLabelPadded)
{
    addSlave({8, 12.5f, 40, 3.0f, 0, 192});
    dialog.setMaster(&master);
    dialog.onStatisticsTimeout();
    // A single slave's average is its own rate. "12.50" has five characters, so padding to six
    // adds one space to the one after the colon.
    EXPECT_EQ(dialog.fpsLabel()->text(), QStringLiteral("FPS:  12.50"));
}

TEST_F(DiagnosticsDialogTest, TheSortByFrameRateSurvivesARefresh)
{
    RTSlave* slow = addSlave({1, 2.0f, 1, 0.0f, 0, 64});
    addSlave({1, 9.0f, 1, 0.0f, 64, 128});
    addSlave({1, 5.0f, 1, 0.0f, 128, 192});
    dialog.setMaster(&master);
    dialog.onStatisticsTimeout();
    dialog.statisticsTable()->sortByColumn(2, Qt::DescendingOrder);
    EXPECT_EQ(fpsColumn(), (QStringList{"9.00", "5.00", "2.00"}));
    // Moves this slave from last place to between 9.00 and 5.00. The refresh must therefore sort
    // again by the chosen column, not merely keep the old order.
    slow->fps = 8.0f;
    dialog.onStatisticsTimeout();
    EXPECT_TRUE(dialog.statisticsTable()->isSortingEnabled());
    EXPECT_EQ(dialog.statisticsTable()->header()->sortIndicatorSection(), 2);
    EXPECT_EQ(fpsColumn(), (QStringList{"9.00", "8.00", "5.00"}));
}

TEST_F(DiagnosticsDialogTest, EscapeStopsTheRefreshAndShowingRefreshesAtOnce)
{
    addSlave({8, 12.5f, 40, 3.0f, 0, 192});
    dialog.setMaster(&master);
    dialog.show();
    EXPECT_TRUE(dialog.statisticsTimer().isActive());
    // The refresh method is not called here and no events have been processed since show(), so the
    // row can only come from a refresh made while showing.
    EXPECT_EQ(dialog.statisticsTable()->topLevelItemCount(), 1);
    // Escape rejects the dialog, while the end of this test uses close(). The timer has to stop
    // either way.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.statisticsTimer().isActive());

    // Added while the dialog is hidden and its timer stopped, so the second row appears only if
    // showing refreshes again.
    addSlave({4, 6.0f, 2, 1.0f, 0, 96});
    dialog.show();
    EXPECT_TRUE(dialog.statisticsTimer().isActive());
    EXPECT_EQ(dialog.statisticsTable()->topLevelItemCount(), 2);
    dialog.close();
    EXPECT_FALSE(dialog.statisticsTimer().isActive());
}

TEST_F(DiagnosticsDialogTest, TheSwitchesReachTheMaster)
{
    addSlave({2, 10.0f, 1, 0.0f, 0, 96});
    addSlave({2, 30.0f, 1, 0.0f, 96, 192});
    // Matches the picture size the slaves' bands were set up for, giving the balance below 192
    // rows to share out.
    master.setResolution(64, 192);
    dialog.setMaster(&master);

    dialog.showRegionsBox()->click();
    EXPECT_TRUE(master.frameBuffer()->showRegions);
    dialog.showRegionsBox()->click();
    EXPECT_FALSE(master.frameBuffer()->showRegions);

    dialog.autoLoadBalanceBox()->click();
    EXPECT_FALSE(master.autoLoadBalance);
    dialog.autoLoadBalanceBox()->click();
    EXPECT_TRUE(master.autoLoadBalance);

    // Synchronising frames starts the master's frame refresh.
    master.refreshTimerObject().stop();
    // The box starts unchecked, so this click switches it on. As the timer was stopped just
    // before, an active timer is the click's doing.
    dialog.syncFramesBox()->click();
    EXPECT_TRUE(master.refreshTimerObject().isActive());

    // A balance by frame rate: a new generation, the faster slave given more rows.
    const int generation = master.generation();
    dialog.loadBalanceButton()->click();
    EXPECT_GT(master.generation(), generation);
    // The list is expected in the order of adding: index 0 is the slave at 10 frames per second,
    // index 1 the one at 30.
    const QList<RTSlave*> slaves = master.slaves();
    // yMax is the first row after the band, so the difference is the row count without adding one.
    const int slowRows = slaves.at(0)->band().yMax - slaves.at(0)->band().yMin;
    const int fastRows = slaves.at(1)->band().yMax - slaves.at(1)->band().yMin;
    EXPECT_EQ(slowRows + fastRows, 192);
    EXPECT_GT(fastRows, slowRows);
}

} // namespace
