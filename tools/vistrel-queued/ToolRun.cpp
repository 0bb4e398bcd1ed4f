/*
 * Runs an outside program and hands its outcome to a callback at most once. The process finishing,
 * failing to start and passing its deadline all lead to report, where the first to arrive wins;
 * cancel takes the same way with the callback removed.
 */
#include "ToolRun.h"

ToolRun::ToolRun(Done callback, QObject* owner) : QObject(owner), done(std::move(callback))
{
    deadline.setSingleShot(true);
}

ToolRun* ToolRun::start(const QString& program, const QStringList& arguments,
                        const QProcessEnvironment& environment, int timeoutMs, QObject* owner, Done done)
{
    auto* run = new ToolRun(std::move(done), owner);
    QProcess& process = run->process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    connect(&process, &QProcess::finished, run, [run](int code, QProcess::ExitStatus status) {
        ToolResult result;
        result.output = QString::fromLocal8Bit(run->process.readAllStandardOutput());
        result.errors = QString::fromLocal8Bit(run->process.readAllStandardError()).trimmed();
        result.ok = status == QProcess::NormalExit && code == 0;
        run->report(result);
    });
    connect(&process, &QProcess::errorOccurred, run, [run, program](QProcess::ProcessError error) {
        // A crash also emits finished, whose handler reports it with ok false. A failed start has
        // no finished signal, so it is reported here.
        if (error != QProcess::FailedToStart)
            return;
        ToolResult result;
        result.errors =
            QStringLiteral("%1 could not be started: %2").arg(program, run->process.errorString());
        run->report(result);
    });
    connect(&run->deadline, &QTimer::timeout, run, [run, program] {
        ToolResult result;
        result.errors = QStringLiteral("%1 did not answer").arg(program);
        run->report(result);
    });
    run->deadline.start(timeoutMs);
    process.start(program, arguments);
    return run;
}

void ToolRun::report(const ToolResult& result)
{
    if (reported)
        return;
    reported = true;
    deadline.stop();
    // Killing the process makes it emit signals again; cut off first, they reach no handler.
    process.disconnect(this);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
    }
    // Held locally, so a callback that leads to cancel on this run does not destroy itself while
    // running.
    const Done callback = std::move(done);
    // Deferred, because report can be running inside a signal of its own process or timer.
    deleteLater();
    if (callback)
        callback(result);
}

void ToolRun::cancel()
{
    done = nullptr;
    report({});
}
