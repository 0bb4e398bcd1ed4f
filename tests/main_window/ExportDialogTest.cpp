// The 3D-print export dialog: extents, units, the subdivision options and what OK stores.
#include "VDoubleSliderEdit.h"
#include "VExportDialog.h"
#include "VExport_parm.h"
#include "VIntegerEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace
{

// Checks the export dialog through the VExport_parm it is given by pointer. Some fields are
// written as soon as the dialog is built or the scale is edited, while the choices in the boxes
// are looked at after accept(). The dialog is never shown, so the tests set its widgets directly
// and read their labels and hidden state.
VExport_parm boxOf(double x, double y, double z)
{
    VExport_parm parm;
    parm.scale = 5; // the dialog starts from scale 1 whatever it is given
    // The box is moved off the origin in x and z, so an extent has to be maximum minus minimum:
    // 1.5 runs from -1 to 0.5, and 0.25 from 2 to 2.25.
    parm.box_min[0] = -1;
    parm.box_max[0] = x - 1;
    parm.box_max[1] = y;
    parm.box_min[2] = 2;
    parm.box_max[2] = z + 2;
    return parm;
}

QStringList texts(const VExportDialog& dialog, QLabel* (VExportDialog::*label)(int) const)
{
    return {(dialog.*label)(0)->text(), (dialog.*label)(1)->text(), (dialog.*label)(2)->text()};
}

TEST(ExportDialog, ShowsTheExtentsScaledAndRelabelsUnitsWithoutConverting)
{
    VExport_parm parm = boxOf(1.5, 2, 0.25);
    VExportDialog dialog(&parm);
    EXPECT_EQ(parm.scale, 1.0f);
    EXPECT_EQ(parm.polygon_limit, 100000);
    EXPECT_EQ(texts(dialog, &VExportDialog::extentLabel), (QStringList{"1.500000", "2.000000", "0.250000"}));
    EXPECT_EQ(texts(dialog, &VExportDialog::unitLabel), (QStringList{"Inches", "Inches", "Inches"}));

    // Only the unit's name changes: 1.5 inches become 1.5 cm, not 3.81.
    dialog.unitsBox()->setCurrentIndex(2);
    EXPECT_EQ(texts(dialog, &VExportDialog::unitLabel), (QStringList{"cm", "cm", "cm"}));
    EXPECT_EQ(texts(dialog, &VExportDialog::extentLabel), (QStringList{"1.500000", "2.000000", "0.250000"}));

    // Typed as the user would: the edit's field, then editing finished.
    auto* field = dialog.scaleEdit()->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // setText() does not emit editingFinished, so the signal is sent by hand. The extents then
    // double, 1.5 to 3 and 0.25 to 0.5.
    field->setText(QStringLiteral("2"));
    emit field->editingFinished();
    EXPECT_EQ(parm.scale, 2.0f);
    EXPECT_EQ(texts(dialog, &VExportDialog::extentLabel), (QStringList{"3.000000", "4.000000", "0.500000"}));
}

TEST(ExportDialog, NoSubdivisionHidesBothStopsAndTheEditsFollowTheirBoxes)
{
    VExport_parm parm;
    VExportDialog dialog(&parm);
    // Inside a dialog that is not shown isVisible() is false for every widget; isHidden() tells
    // which ones were hidden on purpose.
    const auto shown = [&dialog](QWidget* w) { return !w->isHidden(); };
    EXPECT_FALSE(shown(dialog.edgeLengthBox()) || shown(dialog.polycountBox()) ||
                 shown(dialog.edgeLengthEdit()) || shown(dialog.polygonEdit()));

    dialog.subdivisionBox()->setCurrentIndex(1);
    EXPECT_TRUE(shown(dialog.edgeLengthBox()) && shown(dialog.polycountBox()));
    EXPECT_FALSE(shown(dialog.edgeLengthEdit()) || shown(dialog.polygonEdit()));
    dialog.edgeLengthBox()->setChecked(true);
    EXPECT_TRUE(shown(dialog.edgeLengthEdit()));
    EXPECT_FALSE(shown(dialog.polygonEdit()));

    dialog.subdivisionBox()->setCurrentIndex(0); // checked, but hidden all the same
    EXPECT_FALSE(shown(dialog.edgeLengthBox()) || shown(dialog.edgeLengthEdit()));

    dialog.subdivisionBox()->setCurrentIndex(2); // the checked one comes back with its edit
    EXPECT_TRUE(shown(dialog.edgeLengthEdit()));
    EXPECT_FALSE(shown(dialog.polygonEdit()));
}

TEST(ExportDialog, OkStoresTheChoicesAndTheFixedValues)
{
    VExport_parm parm;
    // Values OK would not store, so the 2 and 0 found below must have been written by the dialog.
    parm.mode = 7;
    parm.reserved = 3;
    parm.accepted = false;
    VExportDialog dialog(&parm);
    dialog.subdivisionBox()->setCurrentIndex(2);
    dialog.polycountBox()->setChecked(true);
    dialog.unitsBox()->setCurrentIndex(3);
    dialog.accept();
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(parm.units, 3);
    EXPECT_EQ(parm.mode, 2);
    EXPECT_EQ(parm.reserved, 0);
    // Units and subdivision are stored as the index chosen in their box.
    EXPECT_EQ(parm.subdivision, 2);
    EXPECT_TRUE(parm.stop_by_polycount);
    EXPECT_FALSE(parm.stop_by_edge_length);
    EXPECT_TRUE(parm.accepted);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vistrel Export"));
}

} // namespace
