// The options of a 3D-print export: the exported box's size, subdivision and its stops, the
// model scale and the export units. Edits the options record it is given.
#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class VDoubleSliderEdit;
class VIntegerEdit;
struct VExport_parm;

class VExportDialog : public QDialog
{
    Q_OBJECT

  public:
    VExportDialog(VExport_parm* parm, QWidget* parent = nullptr);

    // Read by tests.
    QLabel* extentLabel(int axis) const { return extents[axis]; }
    QLabel* unitLabel(int axis) const { return unitLabels[axis]; }
    QComboBox* subdivisionBox() const { return subdivisionCombo; }
    QComboBox* unitsBox() const { return unitsCombo; }
    QCheckBox* edgeLengthBox() const { return edgeCheck; }
    QCheckBox* polycountBox() const { return polyCheck; }
    VDoubleSliderEdit* edgeLengthEdit() const { return edgeEdit; }
    VDoubleSliderEdit* scaleEdit() const { return scaleSlider; }
    VIntegerEdit* polygonEdit() const { return polyEdit; }

  public slots:
    void units_changed(int index);
    void subdiv_changed(int index);
    void scale_changed();
    void edge_length_cb_changed(int state);
    void poly_cb_changed(int state);
    void accept() override;

  private:
    void buildSizeGrid(class QVBoxLayout* layout);

    VExport_parm* parm;
    QLabel* extents[3] = {};
    QLabel* unitLabels[3] = {};
    QComboBox* subdivisionCombo = nullptr;
    QComboBox* unitsCombo = nullptr;
    QCheckBox* edgeCheck = nullptr;
    QCheckBox* polyCheck = nullptr;
    VDoubleSliderEdit* edgeEdit = nullptr;
    VDoubleSliderEdit* scaleSlider = nullptr;
    VIntegerEdit* polyEdit = nullptr;
};
