// One run of an outside program (a Slurm tool) that never blocks the queue's event loop: it is
// started, and when it ends, fails to start or outlasts its time, the callback gets what it
// printed and whether it ended with status 0 in time. A run that is cancelled, or whose owner
// goes first, is killed and calls nobody.
#pragma once
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

struct ToolResult {
    bool ok = false;
    QString output;
    QString errors;
};

class ToolRun : public QObject
{
    Q_OBJECT

  public:
    using Done = std::function<void(const ToolResult&)>;

    // Starts program with the arguments (no shell) and the environment; the run is a child of
    // owner and deletes itself once it has reported.
    static ToolRun* start(const QString& program, const QStringList& arguments,
                          const QProcessEnvironment& environment, int timeoutMs, QObject* owner, Done done);

    // Ends the program; the callback is not called.
    void cancel();

  private:
    ToolRun(Done done, QObject* owner);
    void report(const ToolResult& result);

    QProcess process;
    QTimer deadline;
    Done done;
    bool reported = false;
};
