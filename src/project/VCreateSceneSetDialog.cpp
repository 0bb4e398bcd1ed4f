/*
 * Collects a scene set's name and camera and lets the dialog close only with a usable name. The
 * constructor fills the camera list once from the scene, and accept() checks the name before
 * passing on to QDialog. The caller reads name() and camera() afterwards; the dialog creates no
 * set itself.
 */
#include "VCreateSceneSetDialog.h"

#include "VContext.h"
#include "VNode.h"
#include "VPromptService.h"
#include "tvkScene_manager.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <set>

VCreateSceneSetDialog::VCreateSceneSetDialog(VContext* owner, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), context(owner),
      nameField(new QLineEdit), cameraField(new QComboBox)
{
    setWindowTitle(tr("Add Scene Set"));
    // "None" carries an empty string as its data, so camera() needs no special case for it and
    // doesn't depend on the translated label.
    cameraField->addItem(tr("None"), QString());
    if (tvkScene_manager* scene = context->sceneManager())
        for (VNode* camera : scene->camera_nodes())
            if (camera && !camera->deleted)
                cameraField->addItem(QString::fromUtf8(camera->name), QString::fromUtf8(camera->name));

    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Name"), nameField);
    layout->addRow(tr("Camera"), cameraField);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &VCreateSceneSetDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VCreateSceneSetDialog::reject);
}

QString VCreateSceneSetDialog::name() const
{
    return nameField->text().simplified();
}

QString VCreateSceneSetDialog::camera() const
{
    return cameraField->currentData().toString();
}

// The OK button lands here, and every early return leaves the dialog open with the focus back in
// the name field.
void VCreateSceneSetDialog::accept()
{
    const QString typed = name();
    if (typed.isEmpty()) {
        nameField->setFocus();
        return;
    }
    // "Default" is reserved even when no set has that name or there is no scene manager. It is
    // compared in its translated form.
    QStringList taken{tr("Default")};
    std::set<QByteArray> names;
    if (tvkScene_manager* scene = context->sceneManager())
        scene->scene_set_names(names);
    for (const QByteArray& existing : names)
        taken << QString::fromUtf8(existing);
    if (taken.contains(typed, Qt::CaseInsensitive)) {
        VPromptService::information(tr("Scene set name already exists. Please choose another name."), this,
                                    tr("Add Scene Set"));
        nameField->setFocus();
        return;
    }
    QDialog::accept();
}
