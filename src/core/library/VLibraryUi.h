// The dialogs the libraries need, answered by the library window's widgets once the main
// window installs them; without them the libraries ask nothing and log what they would say.
#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;
class VAbstractLibrary;
class VLibraryFolder;

class VLibraryUi
{
  public:
    virtual ~VLibraryUi() = default;

    // Material files that could not be loaded; the answerer decides (by the user's stored
    // choice) whether to show them. GUI thread.
    virtual void reportIncompatibleFiles(const QStringList& paths) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    // A writable folder of the library for a file of that name; null when none was chosen.
    virtual VLibraryFolder* chooseFolder(VAbstractLibrary* library, QWidget* parent,
                                         const QString& fileName) = 0;
    // The package file to export to; empty when cancelled.
    virtual QString exportFileName(QWidget* parent) = 0;

    // An existing folder the user picks; empty when cancelled.
    virtual QString existingDirectory(QWidget* parent, const QString& caption);
    // Files to import; empty when cancelled.
    virtual QStringList openFileNames(const QString& caption, const QString& filter);
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    // Copies (source, destination) pairs, settling name conflicts with the user.
    using CopyJobs = QList<QPair<QString, QString>>;
    virtual void copyFiles(const CopyJobs& jobs, QWidget* parent, const QString& title);

    // A critical error: by default shown like a warning.
    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    // What to do with an incoming file whose destination exists: 1 overwrite, 2 skip, 4 rename;
    // forAll tells whether the answer holds for the later conflicts of the same run. Without
    // a dialog every conflict is skipped.
    virtual int askConflict(QWidget* parent, const QString& existing, const QString& incoming, bool* forAll);
    // A path to save to, starting in the folder; empty when cancelled.
    virtual QString saveFileName(QWidget* parent, const QString& caption, const QString& folder);

    // A progress window over long library work; the default one shows nothing.
    class Progress
    {
      public:
        virtual ~Progress() = default;
        virtual void setRange(int minimum, int maximum) { (void)minimum, (void)maximum; }
        virtual void setValue(int value) { (void)value; }
        virtual void setLabel(const QString& text) { (void)text; }
    };
    virtual std::unique_ptr<Progress> progress(QWidget* parent, const QString& title, const QString& label,
                                               int maximum);

    // Null while none is installed. Not owned.
    static VLibraryUi* current();
    static void install(VLibraryUi* ui);
};
