/*
 * Edits the path and the two flags of one library folder, keeping the flags consistent while the
 * user works. The constructor, the browse button and the default box each adjust which boxes are
 * ticked and locked, with testWritability() deciding from the folder's access. The caller reads
 * path(), readOnly() and isDefault() after the dialog is accepted. The access check sits behind a
 * replaceable function that is shared by the whole process.
 */
#include "VEditFolder.h"

#include "VFolderButton.h"
#include "VPromptService.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <unistd.h>

namespace
{

// An empty path, a missing folder and a plain file count as not writable, so they lock the boxes
// just like a protected folder.
bool systemWritable(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// Returns a reference to the one static function, so that isWritable() calls exactly what
// setWritabilityProbe() stored. It is set up on first use, before which no order of initialisation
// matters.
std::function<bool(const QString&)>& writabilityProbe()
{
    static std::function<bool(const QString&)> probe = systemWritable;
    return probe;
}

} // namespace

bool VEditFolder::isWritable(const QString& path)
{
    return writabilityProbe()(path);
}

void VEditFolder::setWritabilityProbe(std::function<bool(const QString&)> probe)
{
    writabilityProbe() = probe ? std::move(probe) : systemWritable;
}

VEditFolder::VEditFolder(const QString& path, bool readOnly, bool isDefault, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(tr("Edit Folder"));
    setMinimumWidth(400);

    pathEdit = new QLineEdit(path);
    pathEdit->setObjectName(QStringLiteral("path"));
    auto* model = new QFileSystemModel(pathEdit);
    model->setRootPath(QString());
    pathEdit->setCompleter(new QCompleter(model, pathEdit));
    QPushButton* browse = makeFolderButton();
    browse->setObjectName(QStringLiteral("browse"));
    readOnlyBox = new QCheckBox(tr("Read only"));
    readOnlyBox->setObjectName(QStringLiteral("readOnly"));
    readOnlyBox->setChecked(readOnly);
    // An entry that arrives with both flags set is shown as default, and its read-only flag is
    // dropped.
    if (isDefault) {
        readOnlyBox->setChecked(false);
        readOnlyBox->setEnabled(false);
    }
    defaultBox = new QCheckBox(tr("Default folder"));
    defaultBox->setObjectName(QStringLiteral("default"));
    defaultBox->setChecked(isDefault);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(pathEdit, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addWidget(readOnlyBox);
    layout->addWidget(defaultBox);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &VEditFolder::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VEditFolder::reject);
    connect(browse, &QPushButton::clicked, this, &VEditFolder::editClicked);
    connect(defaultBox, &QCheckBox::clicked, this, &VEditFolder::defaultClicked);

    // Runs last, because it changes both boxes and overrules the flags passed in: a default folder
    // that is no longer writable opens as read-only and not default. With the system check, a new
    // entry with an empty path also opens locked.
    testWritability(path);
}

QString VEditFolder::path() const
{
    return pathEdit->text();
}

bool VEditFolder::readOnly() const
{
    return readOnlyBox->isChecked();
}

bool VEditFolder::isDefault() const
{
    return defaultBox->isChecked();
}

// A folder the user cannot write to is locked read-only and not default; a writable one
// gets both boxes back (the default box keeps "Read only" locked, as a default folder is
// never read-only).
void VEditFolder::testWritability(const QString& path)
{
    if (!isWritable(path)) {
        readOnlyBox->setChecked(true);
        readOnlyBox->setEnabled(false);
        defaultBox->setChecked(false);
        defaultBox->setEnabled(false);
        return;
    }
    // Ticks are left alone here. After a change from a protected to a writable folder, "Read only"
    // is still ticked but can be cleared.
    defaultBox->setEnabled(true);
    readOnlyBox->setEnabled(!defaultBox->isChecked());
}

// Connected to clicked, which setChecked() does not send, so the code above can set the box
// without coming here. Unticking the box unlocks "Read only" but does not bring back an earlier
// tick.
void VEditFolder::defaultClicked()
{
    if (defaultBox->isChecked()) {
        readOnlyBox->setChecked(false);
        readOnlyBox->setEnabled(false);
    } else {
        readOnlyBox->setEnabled(true);
    }
}

void VEditFolder::editClicked()
{
    const QString folder = VPromptService::existingDirectory(this, QString(), pathEdit->text());
    // A cancelled chooser returns an empty path; the old path and boxes then stay.
    if (folder.isEmpty())
        return;
    pathEdit->setText(folder);
    testWritability(folder);
}

void VEditFolder::accept()
{
    // Text of nothing but spaces counts as empty. The test works on a copy, and path() returns the
    // text as typed.
    if (pathEdit->text().simplified().isEmpty()) {
        VPromptService::warning(tr("Folder name cannot be empty"), this, tr("Folder"));
        return;
    }
    QDialog::accept();
}
