// Qt's warnings and debug lines kept while a QtMessages lives, for tests that check them.
#pragma once
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Keeps the texts of Qt's messages while it lives.
class QtMessages
{
  public:
    QtMessages() : previous(qInstallMessageHandler(&QtMessages::handle)) { current() = this; }
    ~QtMessages()
    {
        qInstallMessageHandler(previous);
        current() = nullptr;
    }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    QStringList warnings;
    QStringList debugs;

  private:
    static QtMessages*& current()
    {
        static QtMessages* messages = nullptr;
        return messages;
    }
    // Qt calls the handler on whichever thread logs, on several at once.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        static std::mutex appending;
        const std::lock_guard lock(appending);
        if (QtMessages* messages = current())
            (type == QtDebugMsg ? messages->debugs : messages->warnings) << text;
    }

    QtMessageHandler previous;
};
