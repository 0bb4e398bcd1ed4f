/*
 * Puts the library code's questions and notices to the user as dialogs. Plain messages and file
 * choosers go to VPromptService, while the incompatibility notice, the folder chooser and the file
 * copy run their own dialogs with exec(), so those calls return only when the dialog is finished.
 * One conflict asker, installed from outside, serves both copyFiles and askConflict. The progress
 * dialog is the exception: it is shown without blocking and lives as long as the object handed to
 * the caller.
 */
#include "VLibraryWidgetsUi.h"

#include "VChooseLibraryFolder.h"
#include "VConfigurationContext.h"
#include "VPromptService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QVBoxLayout>

void VLibraryWidgetsUi::reportIncompatibleFiles(const QStringList& paths)
{
    if (configuration && configuration->ignoreMaterialLibraryIncompatibility)
        return;
    // Takes off one override cursor, so that a wait cursor set by the caller does not stay over
    // the dialog. It is not put back afterwards; with none set the call does nothing.
    QApplication::restoreOverrideCursor();
    QDialog dialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog.setWindowTitle(QStringLiteral("Vistrel 5"));
    QString text = QObject::tr("Incompatible material files have been found, please use the library import "
                               "option to convert these files to Vistrel 4.") +
                   QStringLiteral("\n\n");
    for (const QString& path : paths)
        text += QLatin1Char('\t') + path + QLatin1Char('\n');
    // The layouts make the widgets children of the dialog, which is on the stack, so they are
    // destroyed with it and the check box has to be read before this method returns.
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(text));
    auto* row = new QHBoxLayout;
    auto* ignore = new QCheckBox(QObject::tr("Ignore this message in the future"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    row->addWidget(ignore);
    row->addStretch();
    row->addWidget(buttons);
    layout->addLayout(row);
    dialog.exec();
    // The result of exec() is not looked at, so a ticked box is stored however the dialog was
    // closed.
    if (configuration)
        configuration->set(&VConfigurationContext::ignoreMaterialLibraryIncompatibility, ignore->isChecked());
}

void VLibraryWidgetsUi::warning(QWidget* parent, const QString& title, const QString& text)
{
    VPromptService::warning(text, parent, title);
}

VLibraryFolder* VLibraryWidgetsUi::chooseFolder(VAbstractLibrary* library, QWidget* parent,
                                                const QString& fileName)
{
    VChooseLibraryFolder chooser(library, parent, fileName);
    if (chooser.exec() != QDialog::Accepted)
        return nullptr;
    // The folder is read while the chooser still exists; a cancelled choice has already returned
    // null.
    return chooser.folder();
}

QString VLibraryWidgetsUi::exportFileName(QWidget* parent)
{
    return VPromptService::saveFileName(parent, QObject::tr("Export Vistrel Materials"),
                                        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                                        QObject::tr("Vistrel Material Package (*.vmp)"));
}

QString VLibraryWidgetsUi::existingDirectory(QWidget* parent, const QString& caption)
{
    return VPromptService::existingDirectory(parent, caption);
}

QStringList VLibraryWidgetsUi::openFileNames(const QString& caption, const QString& filter)
{
    // The libraries' filters are pattern lists separated by semicolons.
    QString patterns = filter;
    // Qt separates patterns by blanks: "*.png; *.jpg" first becomes two patterns with two blanks
    // between them, then simplified() leaves "*.png *.jpg". A filter list in Qt's own form, with
    // ";;" between its entries, would lose that separator here.
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    return VPromptService::openFileNames(nullptr, caption, QString(), patterns.simplified());
}

void VLibraryWidgetsUi::information(QWidget* parent, const QString& title, const QString& text)
{
    VPromptService::information(text, parent, title);
}

void VLibraryWidgetsUi::copyFiles(const CopyJobs& jobs, QWidget* parent, const QString& title)
{
    VFileCopyProgress dialog(jobs, parent);
    // The asker has to be in place before exec(), since the copying dialog may meet a conflict at
    // any time while it runs.
    dialog.setConflictAsker(conflictAsker);
    dialog.setWindowTitle(title);
    dialog.exec();
}

void VLibraryWidgetsUi::critical(QWidget* parent, const QString& title, const QString& text)
{
    VPromptService::critical(text, parent, title);
}

int VLibraryWidgetsUi::askConflict(QWidget* parent, const QString& existing, const QString& incoming,
                                   bool* forAll)
{
    if (!conflictAsker)
        return VLibraryUi::askConflict(parent, existing, incoming, forAll);
    const VFileCopyProgress::Answer answer = conflictAsker(existing, incoming, parent);
    // The caller may pass null when it has no use for the answer to all conflicts.
    if (forAll)
        *forAll = answer.forAll;
    return answer.action;
}

QString VLibraryWidgetsUi::saveFileName(QWidget* parent, const QString& caption, const QString& folder)
{
    return VPromptService::saveFileName(parent, caption, folder);
}

namespace
{

class DialogProgress : public VLibraryUi::Progress
{
  public:
    DialogProgress(QWidget* parent, const QString& title, const QString& label, int maximum)
        : dialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
    {
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setWindowTitle(title);
        dialog.setLabelText(label);
        dialog.setCancelButton(nullptr);
        // Otherwise the dialog would hide itself on reaching the maximum, though the caller may go
        // on with a new range or label.
        dialog.setAutoClose(false);
        dialog.setRange(0, maximum);
        dialog.setValue(0);
        // Shown explicitly, because QProgressDialog by itself waits to see whether the work will
        // take long enough.
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
    }
    void setRange(int minimum, int maximum) override { dialog.setRange(minimum, maximum); }
    // For a modal dialog Qt processes events inside setValue, so other slots can run during this
    // call.
    void setValue(int value) override { dialog.setValue(value); }
    void setLabel(const QString& text) override { dialog.setLabelText(text); }

  private:
    QProgressDialog dialog;
};

} // namespace

std::unique_ptr<VLibraryUi::Progress> VLibraryWidgetsUi::progress(QWidget* parent, const QString& title,
                                                                  const QString& label, int maximum)
{
    return std::make_unique<DialogProgress>(parent, title, label, maximum);
}
