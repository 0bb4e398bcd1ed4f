// Copies files into a library folder under a progress bar, settling each name conflict with
// the user: overwrite, skip or rename, optionally for all further conflicts. The copying
// starts by itself once the dialog is shown; a cancel removes the file being copied and ends
// the run.
#pragma once
#include <QList>
#include <QPair>
#include <QProgressDialog>

#include <functional>

class VFileCopyProgress : public QProgressDialog
{
    Q_OBJECT

  public:
    using CopyJobs = QList<QPair<QString, QString>>;
    enum Action { Overwrite = 1, Skip = 2, Rename = 4 };
    struct Answer {
        int action = Skip;
        bool forAll = false;
    };
    // Asks what to do with an incoming file whose destination exists.
    using ConflictAsker =
        std::function<Answer(const QString& existing, const QString& incoming, QWidget* parent)>;
    // Asks for a new file name; false when cancelled.
    using RenamePrompt = std::function<bool(QWidget* parent, const QString& initial, QString* answer)>;

    static constexpr qint64 kBlockSize = 65536;

    VFileCopyProgress(const CopyJobs& jobs, QWidget* parent);

    // Without an asker every conflict is skipped.
    void setConflictAsker(ConflictAsker asker) { askConflict = std::move(asker); }
    // Without a prompt a text input dialog asks.
    void setRenamePrompt(RenamePrompt prompt) { askName = std::move(prompt); }

    // 0 on success or cancel, 1 when the source cannot be read, 2 when the destination cannot
    // be written.
    int copyFile(QProgressDialog* dialog, const QString& source, const QString& destination);

  signals:
    // After each block written: the job's index and the bytes of it copied so far.
    void blockCopied(int job, qint64 bytes);

  public slots:
    void start();

  protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The destination to copy to after settling a conflict; empty to skip the job.
    QString settleConflict(const QString& source, QString destination);
    bool promptForName(const QString& initial, QString* answer);

    CopyJobs jobs;
    ConflictAsker askConflict;
    RenamePrompt askName;
    int lastAction = 0;
    bool forAll = false;
    int currentJob = 0;
};
