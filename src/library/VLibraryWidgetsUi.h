// The library dialogs as widgets: the incompatibility notice (by the user's stored choice),
// warnings and the folder chooser.
#pragma once
#include "VFileCopyProgress.h"
#include "VLibraryUi.h"

class VConfigurationContext;

class VLibraryWidgetsUi : public VLibraryUi
{
  public:
    explicit VLibraryWidgetsUi(VConfigurationContext* configuration) : configuration(configuration) {}

    void reportIncompatibleFiles(const QStringList& paths) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    VLibraryFolder* chooseFolder(VAbstractLibrary* library, QWidget* parent,
                                 const QString& fileName) override;
    QString exportFileName(QWidget* parent) override;
    QString existingDirectory(QWidget* parent, const QString& caption) override;
    QStringList openFileNames(const QString& caption, const QString& filter) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    // The copy dialog, run modally, asking conflicts through the installed asker.
    void copyFiles(const CopyJobs& jobs, QWidget* parent, const QString& title) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    // Through the installed asker; without one every conflict is skipped.
    int askConflict(QWidget* parent, const QString& existing, const QString& incoming, bool* forAll) override;
    QString saveFileName(QWidget* parent, const QString& caption, const QString& folder) override;
    // A modal progress dialog with a title bar only and no cancel button.
    std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, const QString& label,
                                       int maximum) override;

    // Shows the old and the new file side by side; installed by the main window.
    void setConflictAsker(VFileCopyProgress::ConflictAsker asker) { conflictAsker = std::move(asker); }

  private:
    VConfigurationContext* configuration;
    VFileCopyProgress::ConflictAsker conflictAsker;
};
