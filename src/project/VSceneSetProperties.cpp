/*
 * Shows the name and bound camera of one scene set and writes edits of either straight to the
 * scene manager. The stored name identifies the set in those calls, so it changes only through
 * setSceneSet or after the manager has accepted a rename. Choosing a set and showing the panel
 * both go through refresh, which fills the fields from the scene again. A name edit is checked
 * against the existing sets first, and a successful one is announced with the old and the new name
 * so that listeners can find the set they knew.
 */
#include "VSceneSetProperties.h"

#include "VContext.h"
#include "VNode.h"
#include "VPromptService.h"
#include "tvkScene_manager.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSignalBlocker>

#include <set>

VSceneSetProperties::VSceneSetProperties(VContext* owner, QWidget* parent)
    : QWidget(parent), context(owner), nameField(new QLineEdit), cameraField(new QComboBox)
{
    auto* layout = new QFormLayout(this);
    layout->addRow(tr("Name"), nameField);
    layout->addRow(tr("Camera"), cameraField);
    connect(nameField, &QLineEdit::editingFinished, this, &VSceneSetProperties::sceneSetNameEditingFinished);
    // activated is emitted for a choice by the user, not for setCurrentIndex, so refresh does not
    // write a binding back.
    connect(cameraField, &QComboBox::activated, this, &VSceneSetProperties::cameraActivated);
}

void VSceneSetProperties::setSceneSet(const QString& setName)
{
    name = setName;
    refresh();
}

void VSceneSetProperties::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void VSceneSetProperties::refresh()
{
    // Emptying and refilling the box would otherwise send index changes to whoever listens to it.
    const QSignalBlocker blocker(cameraField);
    nameField->setText(name);
    cameraField->clear();
    // The node rides along as an untyped pointer; "None" carries null.
    cameraField->addItem(tr("None"), QVariant::fromValue<void*>(nullptr));
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    for (VNode* camera : scene->camera_nodes())
        if (camera && !camera->deleted)
            cameraField->addItem(QString::fromUtf8(camera->name), QVariant::fromValue<void*>(camera));
    const char* bound = scene->scene_set_camera(name.toUtf8().constData());
    // A bound name that no live camera carries gives -1 and shows as "None"; the stored binding is
    // left alone.
    const int index = bound && *bound ? cameraField->findText(QString::fromUtf8(bound), Qt::MatchExactly) : 0;
    cameraField->setCurrentIndex(index >= 0 ? index : 0);
}

void VSceneSetProperties::cameraActivated(int index)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene || index < 0)
        return;
    auto* camera = static_cast<VNode*>(cameraField->itemData(index).value<void*>());
    const QByteArray set = name.toUtf8();
    // Choosing "None" removes the binding but does not touch the camera in use.
    if (!camera) {
        scene->set_scene_set_camera(set.constData(), nullptr);
        return;
    }
    scene->set_scene_set_camera(set.constData(), camera->name.constData());
    // The view follows the choice only while this set is the active one; for another set just the
    // binding is stored.
    if (scene->active_scene_set() == set)
        scene->set_active_camera(camera, true);
}

void VSceneSetProperties::refuse(const QString& text)
{
    VPromptService::information(text, this, tr("Rename Scene Set"));
    nameField->setText(name);
    nameField->setFocus();
}

void VSceneSetProperties::sceneSetNameEditingFinished()
{
    tvkScene_manager* scene = context->sceneManager();
    const QString wanted = nameField->text().simplified();
    // editingFinished also comes when the field merely loses focus, so an unchanged name ends
    // here.
    if (!scene || wanted == name)
        return;
    // An empty name would leave the group without its set: the field gets the name back.
    if (wanted.isEmpty()) {
        nameField->setText(name);
        return;
    }
    std::set<QByteArray> existing;
    scene->scene_set_names(existing);
    QStringList taken{tr("Default")};
    QStringList others;
    // With the name "Wheels" and the sets "Wheels", "wheels" and "Body", taken gets only "Body"
    // besides Default, while others gets all three. Then "body" fails the first check, "wheels"
    // the second, and "WHEELS" passes both.
    for (const QByteArray& set : existing) {
        const QString text = QString::fromUtf8(set);
        if (text.compare(name, Qt::CaseInsensitive) != 0)
            taken << text;
        others << text;
    }
    if (taken.contains(wanted, Qt::CaseInsensitive)) {
        refuse(tr("Scene set name already exists. Please choose another name."));
        return;
    }
    if (others.contains(wanted, Qt::CaseSensitive)) {
        refuse(tr("This name is already used by another scene set."));
        return;
    }
    // The old name is copied because the member is overwritten before the signal carries both.
    const QString previous = name;
    if (!scene->rename_scene_set(previous.toUtf8().constData(), wanted.toUtf8().constData()))
        return;
    name = wanted;
    nameField->setText(wanted);
    emit sceneSetNameUpdated(previous, wanted);
}
