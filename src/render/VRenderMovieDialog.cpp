/*
 * Runs the video encoder as a child process and shows its progress until it ends. The encoder's
 * error output feeds onProcessError, which takes the total length from one line and the current
 * position from others. The dialog is accepted only after a normal exit with code 0; a failed
 * start, a crash or another code shows a message and rejects it, and a cancel rejects it silently.
 */
#include "VRenderMovieDialog.h"

#include "VPromptService.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>

VRenderMovieDialog::VRenderMovieDialog(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint),
      process(new QProcess(this)), program(program), arguments(arguments), bar(new QProgressBar(this))
{
    setWindowTitle(QStringLiteral("Vistrel 5"));
    setMinimumWidth(150);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, Qt::Horizontal, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Encoding video file.."), this));
    layout->addWidget(bar);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::rejected, this, &VRenderMovieDialog::cancel);
    connect(process, &QProcess::readyReadStandardError, this, &VRenderMovieDialog::onProcessError);
    connect(process, &QProcess::finished, this, &VRenderMovieDialog::onFinished);
    connect(process, &QProcess::errorOccurred, this, &VRenderMovieDialog::onStartFailed);
    process->setWorkingDirectory(workingFolder);
    // Started from the dialog's own event loop, so that a start that fails at once still ends it.
    QMetaObject::invokeMethod(
        this, [this] { process->start(this->program, this->arguments, QIODevice::ReadWrite); },
        Qt::QueuedConnection);
}

// The disconnect comes first: killing the encoder would otherwise emit finished and open the crash
// message from a dialog being destroyed.
VRenderMovieDialog::~VRenderMovieDialog()
{
    // An encoder still running when the dialog goes is stopped, not left behind.
    disconnect(process, nullptr, this, nullptr);
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
    }
}

// Whole seconds of the first time in the text, or -1 without one. The hundredths must be present
// but are dropped, so 00:01:30.50 gives 90.
int VRenderMovieDialog::secondsOf(const QString& text)
{
    static const QRegularExpression time(QStringLiteral("([\\d]{2}):([\\d]{2}):([\\d]{2})\\.([\\d]{2})"));
    const QRegularExpressionMatch match = time.match(text);
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toInt();
}

void VRenderMovieDialog::onProcessError()
{
    static const QRegularExpression durationLine(QStringLiteral("Duration: (.*), start:"));
    static const QRegularExpression timeLine(QStringLiteral("time=(.*) bitrate="));
    const QString text = QString::fromLocal8Bit(process->readAllStandardError());
    const QRegularExpressionMatch total = durationLine.match(text);
    if (total.hasMatch())
        duration = secondsOf(total.captured(1));
    const QRegularExpressionMatch current = timeLine.match(text);
    // `duration` is kept between calls, since the two lines can arrive in different reads; until a
    // length is known the bar stays put.
    if (!current.hasMatch() || duration <= 0)
        return;
    // With a length of 90 seconds, time=00:00:45.00 gives 50.
    const int percent = int(double(secondsOf(current.captured(1))) / double(duration) * 100.0);
    if (percent >= 0 && percent <= 100)
        bar->setValue(percent);
}

void VRenderMovieDialog::fail(const QString& text)
{
    VPromptService::critical(text, this, QStringLiteral("Vistrel"));
    reject();
}

void VRenderMovieDialog::onFinished(int code, QProcess::ExitStatus status)
{
    // A crashed encoder leaves no usable video, whatever code it reports.
    if (status == QProcess::CrashExit)
        fail(tr("Could not create the animation video file! The encoder crashed."));
    else if (code != 0)
        fail(tr("Could not create the animation video file! Error code %1").arg(code));
    else
        accept();
}

void VRenderMovieDialog::onStartFailed(QProcess::ProcessError error)
{
    // A crash is reported here too, but finished follows it and onFinished shows the message; a
    // failed start emits no finished.
    if (error == QProcess::FailedToStart)
        fail(tr("Could not start the video encoder %1").arg(program));
}

void VRenderMovieDialog::cancel()
{
    // Disconnected first, since close() kills the encoder and onFinished would then report a crash
    // the user asked for.
    disconnect(process, nullptr, this, nullptr);
    process->close();
    reject();
}
