/*
 * Builds a modal-style question with one or two radio options and reports which one is chosen. The
 * constructor creates the convert option only when an old unit is defined; otherwise convertButton
 * stays null, and the other methods test for that. The caller reads convertChosen after the dialog
 * was accepted.
 */
#include "VSceneUnitsDialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

VSceneUnitsDialog::VSceneUnitsDialog(QWidget* parent, const QString& oldUnit, const QString& newUnit,
                                     double factor, bool oldUnitDefined)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setWindowTitle(tr("Set Scene Units"));
    const QString intro = tr("You are about to change the unit used in the scene.\n");
    const QString question =
        tr("Do you want to convert to a new unit or do you want Vistrel to correlate the "
           "units in the scene as a new unit?");
    // Without an old unit there is nothing to choose between, so the question is left out and only
    // the introduction shows.
    label = new QLabel(oldUnitDefined ? intro + question : intro, this);

    auto* options = new QVBoxLayout;
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    if (oldUnitDefined) {
        // The first arg() call fills %1 and %2 together, so a "%" in a unit name is not expanded
        // again; the second fills the remaining %3. With "m", "cm" and 100 the example reads "1m
        // becomes 100cm".
        convertButton = new QRadioButton(tr("Convert scene units (For instance, 1%1 becomes %3%2)")
                                             .arg(oldUnit, newUnit)
                                             .arg(factor, 0, 'g'),
                                         this);
        group->addButton(convertButton);
        options->addWidget(convertButton);
    }
    correlateButton = new QRadioButton(
        tr("Correlate scene units (For instance, 1%1 becomes 1%2)").arg(oldUnit, newUnit), this);
    group->addButton(correlateButton);
    options->addWidget(correlateButton);
    (convertButton ? convertButton : correlateButton)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(options);
    layout->addWidget(buttons);
}

bool VSceneUnitsDialog::convertChosen() const
{
    // False also when the convert option was never offered.
    return convertButton && convertButton->isChecked();
}

QString VSceneUnitsDialog::labelText() const
{
    return label->text();
}

QStringList VSceneUnitsDialog::optionTexts() const
{
    QStringList texts;
    if (convertButton)
        texts << convertButton->text();
    texts << correlateButton->text();
    return texts;
}

void VSceneUnitsDialog::chooseCorrelate()
{
    correlateButton->setChecked(true);
}
