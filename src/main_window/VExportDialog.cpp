/*
 * Builds the export options form over a record the caller owns and edits that record in place. The
 * scale, edge length and polygon limit editors are handed pointers into the record, while the
 * units, the subdivision and the two stop switches stay in the widgets until accept() copies them
 * over. Signals drive the rest: a new scale recomputes the three extents, and the subdivision
 * choice and the check boxes decide which stop editors show. The record must outlive the dialog.
 */
#include "VExportDialog.h"

#include "VDoubleSliderEdit.h"
#include "VExport_parm.h"
#include "VIntegerEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

VExportDialog::VExportDialog(VExport_parm* parm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), parm(parm)
{
    // These three start afresh at each opening, whatever the record held. They must be set before
    // buildSizeGrid(), which already reads the scale for the extents.
    parm->scale = 1.0f;
    parm->edge_length = 1.0f;
    parm->polygon_limit = 100000;
    setWindowTitle(tr("Vistrel Export"));
    setMinimumWidth(300);

    auto* layout = new QVBoxLayout(this);
    buildSizeGrid(layout);

    subdivisionCombo = new QComboBox(this);
    subdivisionCombo->addItems({tr("No subdivision"), tr("Normal subdivision"), tr("Adaptive subdivision")});
    // A stored value outside 0 to 2 selects the first entry: 3 or -1 gives "No subdivision".
    subdivisionCombo->setCurrentIndex(parm->subdivision >= 0 && parm->subdivision < 3 ? parm->subdivision
                                                                                      : 0);
    layout->addWidget(subdivisionCombo);

    edgeCheck = new QCheckBox(tr("Stop subdivision based on edge lengths"), this);
    layout->addWidget(edgeCheck);
    edgeEdit = new VDoubleSliderEdit(tr("Edge length of exported model"), 0.0001, 10, &parm->edge_length,
                                     0.0001f, 10.0f, this);
    layout->addWidget(edgeEdit);

    auto* polyRow = new QHBoxLayout;
    polyCheck = new QCheckBox(tr("Stop subdivision based on polycount"), this);
    polyEdit = new VIntegerEdit(this, 0, 10000000, &parm->polygon_limit);
    polyRow->addWidget(polyCheck);
    polyRow->addWidget(polyEdit);
    layout->addLayout(polyRow);

    scaleSlider = new VDoubleSliderEdit(tr("Model scale"), 0.0001, 10, &parm->scale, 0.0001f, 10.0f, this);
    layout->addWidget(scaleSlider);

    auto* unitsRow = new QHBoxLayout;
    unitsRow->addWidget(new QLabel(tr("Export units"), this));
    unitsCombo = new QComboBox(this);
    unitsCombo->addItems({tr("INCHES"), tr("MM"), tr("CM"), tr("M")});
    unitsRow->addWidget(unitsCombo);
    layout->addLayout(unitsRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(tr("&Export"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    for (QWidget* w : {static_cast<QWidget*>(edgeCheck), static_cast<QWidget*>(edgeEdit),
                       static_cast<QWidget*>(polyCheck), static_cast<QWidget*>(polyEdit)})
        w->hide();

    connect(unitsCombo, &QComboBox::currentIndexChanged, this, &VExportDialog::units_changed);
    connect(subdivisionCombo, &QComboBox::currentIndexChanged, this, &VExportDialog::subdiv_changed);
    connect(scaleSlider, &VDoubleSliderEdit::valueUpdated, this, &VExportDialog::scale_changed);
    connect(edgeCheck, &QCheckBox::stateChanged, this, &VExportDialog::edge_length_cb_changed);
    connect(polyCheck, &QCheckBox::stateChanged, this, &VExportDialog::poly_cb_changed);
    connect(ok, &QPushButton::clicked, this, &VExportDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &VExportDialog::reject);
}

void VExportDialog::buildSizeGrid(QVBoxLayout* layout)
{
    auto* grid = new QGridLayout;
    const QString titles[3] = {tr("X Size : "), tr("Y Size : "), tr("Z Size : ")};
    // Each axis takes two columns, the number and then its unit: Y (axis 1) uses columns 2 and 3,
    // with its title above the number.
    for (int axis = 0; axis < 3; ++axis) {
        grid->addWidget(new QLabel(titles[axis], this), 0, 2 * axis);
        extents[axis] = new QLabel(this);
        unitLabels[axis] = new QLabel(tr("Inches"), this);
        grid->addWidget(extents[axis], 1, 2 * axis);
        grid->addWidget(unitLabels[axis], 1, 2 * axis + 1);
    }
    layout->addLayout(grid);
    // The extent labels are still empty here, and scale_changed() needs all three to exist.
    scale_changed();
}

// Renames the units only; the extents keep their numbers.
void VExportDialog::units_changed(int index)
{
    static const char* const names[4] = {"inches", "mm", "cm", "m"};
    // A combo box reports -1 when nothing is selected, which would index before the array.
    if (index < 0 || index > 3)
        return;
    for (QLabel* label : unitLabels)
        label->setText(tr(names[index]));
}

void VExportDialog::subdiv_changed(int index)
{
    const bool subdivide = index != 0;
    edgeCheck->setVisible(subdivide);
    polyCheck->setVisible(subdivide);
    // A hidden check box keeps its tick, so going back from no subdivision brings the editors of
    // the ticked stops up again.
    edgeEdit->setVisible(subdivide && edgeCheck->isChecked());
    polyEdit->setVisible(subdivide && polyCheck->isChecked());
}

void VExportDialog::scale_changed()
{
    for (int axis = 0; axis < 3; ++axis) {
        // Taken from the record's box and current scale: box_min -1, box_max 2 and scale 2 show
        // 6.000000.
        const double extent = (parm->box_max[axis] - parm->box_min[axis]) * double(parm->scale);
        extents[axis]->setText(QString::number(extent, 'f', 6));
    }
}

void VExportDialog::edge_length_cb_changed(int state)
{
    edgeEdit->setVisible(state == Qt::Checked);
}

void VExportDialog::poly_cb_changed(int state)
{
    polyEdit->setVisible(state == Qt::Checked);
}

// The only place here that sets the accepted flag: cancelling leaves it as the caller gave it.
void VExportDialog::accept()
{
    parm->units = unitsCombo->currentIndex();
    parm->mode = 2;
    parm->reserved = 0;
    parm->stop_by_edge_length = edgeCheck->isChecked();
    parm->stop_by_polycount = polyCheck->isChecked();
    parm->subdivision = subdivisionCombo->currentIndex();
    parm->accepted = true;
    done(1);
}
