#include "TeskMessages.h"
#include "VContext.h"
#include "VLogContext.h"

#include <gtest/gtest.h>

#include "runtime/tvk_messages.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

#include <memory>
#include <thread>

namespace
{

// The sink registered with the engine and wired to a log, as the render context does it.
class MessageSink : public testing::Test
{
  protected:
    MessageSink() : log(VContext::instance())
    {
        QObject::connect(&sink, &TeskMessages::newLogEntry, &log, &VLogContext::onExternalEntry);
        sink.setPreviousHandler(tvk_register_messages_class(&sink));
    }
    ~MessageSink() override { tvk_register_messages_class(sink.previous()); }

    TeskMessages sink;
    VLogContext log;
};

} // namespace

TEST_F(MessageSink, WarningsErrorsAndCriticalMessagesBecomeCriticalEntries)
{
    tvk_warning("Cannot open file \"%s\"\n", "B\xC3\xA4ume.png");
    tvk_error("error %d\n", 2);
    tvk_critical("critical\n");
    const QList<LogEntry> entries = log.history();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].text, QString::fromUtf8("Cannot open file \"B\xC3\xA4ume.png\"\n"));
    EXPECT_EQ(entries[1].text, "error 2\n");
    EXPECT_EQ(entries[2].text, "critical\n");
    for (const LogEntry& entry : entries)
        EXPECT_EQ(entry.level, 3);
}

TEST_F(MessageSink, TheOtherOperationsLeaveNoEntry)
{
    tvk_verbosity_set(2);
    tvk_info("info\n");
    tvk_note("note\n");
    tvk_vnote("verbose\n");
    tvk_important("important\n");
    tvk_debug("debug\n");
    tvk_print("print\n");
    tvk_verbosity_set(0);
    sink.flush();
    sink.post("a warning-level post\n", 2);
    EXPECT_TRUE(log.history().isEmpty());

    sink.post("fatal\n", 4);
    ASSERT_EQ(log.history().size(), 1);
    EXPECT_EQ(log.history()[0].level, 4);
}

TEST_F(MessageSink, AMessageFromARenderThreadArrivesOnceTheEventLoopRuns)
{
    const QDateTime before = QDateTime::currentDateTime();
    std::thread([] { tvk_error("from the render thread\n"); }).join();
    const QDateTime posted = QDateTime::currentDateTime();
    EXPECT_TRUE(log.history().isEmpty());

    QCoreApplication::sendPostedEvents();
    const QList<LogEntry> entries = log.history();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].text, "from the render thread\n");
    EXPECT_GE(entries[0].time, before);
    EXPECT_LE(entries[0].time, posted);
}

// A sink and a log wired as the render context wires them, the log deleted while an entry
// posted from another thread still waits for the event loop.
TEST(MessageSinkHandOver, AnEntryFromAnotherThreadOutlivesALogDeletedBeforeItArrives)
{
    TeskMessages sink;
    auto log = std::make_unique<VLogContext>(VContext::instance());
    QObject::connect(&sink, &TeskMessages::newLogEntry, log.get(), &VLogContext::onExternalEntry);
    std::thread([&sink] { sink.post("from a render thread\n", LogEntry::Critical); }).join();
    log.reset();

    // Whoever receives when the entry arrives takes it over: it was not lost with the log.
    QStringList texts;
    QList<QThread*> threads;
    QObject::connect(&sink, &TeskMessages::newLogEntry, &sink, [&](LogEntry* entry) {
        texts.append(entry->text);
        threads.append(QThread::currentThread());
        delete entry;
    });
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(texts, QStringList{QStringLiteral("from a render thread\n")});
    EXPECT_EQ(threads, QList<QThread*>{sink.thread()});
}

TEST(MessageSinkHandOver, AnEntryWithNoReceiverLeftWhenItArrivesIsNeverMade)
{
    auto sink = std::make_unique<TeskMessages>();
    auto log = std::make_unique<VLogContext>(VContext::instance());
    QObject::connect(sink.get(), &TeskMessages::newLogEntry, log.get(), &VLogContext::onExternalEntry);
    std::thread([&sink] { sink->post("from a render thread\n", LogEntry::Critical); }).join();
    log.reset();
    // Nothing to deliver to: LeakSanitizer would report an entry made and dropped.
    QCoreApplication::sendPostedEvents();
    // The sink going first drops the waiting entry with it.
    log = std::make_unique<VLogContext>(VContext::instance());
    QObject::connect(sink.get(), &TeskMessages::newLogEntry, log.get(), &VLogContext::onExternalEntry);
    std::thread([&sink] { sink->post("dropped with the sink\n", LogEntry::Critical); }).join();
    sink.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(log->history().isEmpty());
}
