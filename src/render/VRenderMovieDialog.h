// Runs the video encoder over prepared frames and shows its progress, read from the encoder's
// error output ("Duration: hh:mm:ss.cc, start:" then "time=hh:mm:ss.cc bitrate="). Accepted
// means the video was written; the caller then moves it to its place.
#pragma once
#include <QDialog>
#include <QProcess>
#include <QStringList>

class QProgressBar;

class VRenderMovieDialog : public QDialog
{
    Q_OBJECT

  public:
    VRenderMovieDialog(const QString& program, const QStringList& arguments, const QString& workingFolder,
                       QWidget* parent = nullptr);
    ~VRenderMovieDialog() override;

    QProgressBar* progressBar() const { return bar; }
    int durationSeconds() const { return duration; }

    // Whole seconds of the first "hh:mm:ss.cc" in text (hundredths dropped); -1 without one.
    static int secondsOf(const QString& text);

  private slots:
    void onProcessError();
    void onFinished(int code, QProcess::ExitStatus status);
    void onStartFailed(QProcess::ProcessError error);
    void cancel();

  private:
    void fail(const QString& text);

    QProcess* process;
    QString program;
    QStringList arguments;
    int duration = 0;
    QProgressBar* bar;
};
