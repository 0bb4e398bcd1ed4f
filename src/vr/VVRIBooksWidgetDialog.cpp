/*
 * Builds the notice once in the constructor and writes the check box straight back to the scene's
 * settings. The settings are neither copied nor owned, so they must not be null and must outlive
 * the dialog.
 */
#include "VVRIBooksWidgetDialog.h"

#include "VVRSettings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

VVRIBooksWidgetDialog::VVRIBooksWidgetDialog(VVRSettings* settings, QWidget* parent)
    : QDialog(parent), settings(settings)
{
    setWindowTitle(tr("iBooks Widget Usage"));
    // Folder "/out" and name "chair" give "/out/chair.wdgt".
    const QString bundle = settings->folder + QLatin1Char('/') + settings->name + QLatin1String(".wdgt");
    auto* message = new QLabel(
        tr("The iBooks widget has been created. Find it here:\n%1\n\nTo use it, open iBooks Author and "
           "create a new "
           "book. Find your file and drag\nit to the book. Another approach is to click menu \"Insert\" -> "
           "\"Widget\"\n-> \"HTML\". This creates a widget on the current page. Show the Inspector\n(click "
           "menu "
           "\"View\" -> \"Show Inspector\"), select \"Widget inspector\" and\nchoose the widget.\n\nViewing "
           "on an "
           "iPad can be done by clicking the \"Preview\" button while an\niPad is connected to the computer. "
           "Another "
           "way is to export the iBook to a\nfile and transfer it using iTunes.")
            .arg(bundle),
        this);
    message->setObjectName(QStringLiteral("message"));
    // Left to detect the format itself, the label could take markup characters in the path for
    // rich text and alter what is shown.
    message->setTextFormat(Qt::PlainText);
    auto* dontShow = new QCheckBox(tr("Don't show this message next time"), this);
    dontShow->setObjectName(QStringLiteral("dontShow"));
    connect(dontShow, &QCheckBox::toggled, this, &VVRIBooksWidgetDialog::onDontShowToggled);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(dontShow);
    layout->addWidget(buttons);
}

// Stores the inverse of the box, at the moment it is toggled: closing the dialog by any route
// keeps the change, and unticking the box turns the notice on again.
void VVRIBooksWidgetDialog::onDontShowToggled(bool on)
{
    settings->iBooksShowDialog = !on;
}
