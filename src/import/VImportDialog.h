// The import dialog ("Vistrel Import"): the options that matter for the file's format, from the
// values stored in the configuration's "import" section; on accept the choices go into the
// import record and back into the configuration.
#pragma once
#include <QDialog>

#include "VImportFormat.h"

// Pointers and references need no more than these declarations; VImportFormat is held by value and
// read inline, so its header is included.
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class VAccordionWidget;
class VConfigurationContext;
class VContext;
class VDoubleSliderEdit;
struct VImport_parm;

// No destructor is declared, so destroying the dialog deletes neither the context nor the record.
// Both are raw pointers and must stay valid for as long as the dialog uses them.
class VImportDialog : public QDialog
{
    Q_OBJECT

  public:
    // Single: the scene holds no model yet; the mode is "New Geometry" and there is no
    // "Retain Materials".
    VImportDialog(VContext* context, VImport_parm* record, bool single, QWidget* parent = nullptr);

  public slots:
    // Overrides a virtual slot, so a signal connected to QDialog::accept still ends up here.
    void accept() override;
    // The int parameter fits the id signal of a QButtonGroup. Buttons added without an id get
    // negative ones from -2 downwards, so an id that is tested for has to be given explicitly.
    void modeClicked(int id);
    void bip_clicked();
    void newImporterClicked();
    void retainMaterialClicked();
    void use_keep_location_clicked();
    void do_not_use_keep_location_clicked();
    void useAnimationClicked();
    void groupTypeChanged(const QString& text);
    void adjustGeometryUnits();
    void loadAnimation();
    void adjustDialogSize(bool open);

  private:
    VAccordionWidget* addGroup(QVBoxLayout* layout, const QString& title, const QString& key);
    void buildSceneGroup(QVBoxLayout* layout);
    void buildModeRadios(QVBoxLayout* layout);
    void buildLocation(QVBoxLayout* layout);
    void buildSize(QVBoxLayout* layout);
    void buildOrientation(QVBoxLayout* layout);
    void buildEnvironment(QVBoxLayout* layout);
    void buildMaterials(QVBoxLayout* layout);
    void buildGeometry(QVBoxLayout* layout);
    void applyStoredSettings();
    void applyFormatSettings(VConfigurationContext& c);
    void writeFormatKeys(VConfigurationContext& c, int up);
    void setUpAxis(int value);
    void shrink();
    bool sceneFile() const { return format.scene; }

    // Members are initialised in the order of declaration: context, record, format, then single.
    // The two pointers and single have no default value, so the constructor must set them.
    VContext* context;
    VImport_parm* record;
    VImportFormat format{};
    bool single;
    float tessellation = 0.5f;
    bool materialsEmpty = true;
    bool geometryEmpty = true;
    bool importScene = false;

    // The widget pointers start null, so code that can run before a widget is built, or without
    // it, must test the pointer first.
    QRadioButton* openRadio = nullptr;
    QRadioButton* importRadio = nullptr;
    QButtonGroup* modeGroup = nullptr;
    QWidget* modeBox = nullptr;
    VAccordionWidget* environmentGroup = nullptr;
    VAccordionWidget* locationGroup = nullptr;
    VAccordionWidget* sizeGroup = nullptr;
    VAccordionWidget* orientationGroup = nullptr;
    VAccordionWidget* geometryGroup = nullptr;
    VAccordionWidget* materialsGroup = nullptr;
    QCheckBox* adjustCameraBox = nullptr;
    QCheckBox* adjustEnvironmentBox = nullptr;
    QCheckBox* importCamerasBox = nullptr;
    QCheckBox* centerBox = nullptr;
    QCheckBox* snapBox = nullptr;
    QCheckBox* keepLocationBox = nullptr;
    // Radio buttons with the same parent exclude one another by default, so the parent matters
    // here unless a button group holds them.
    QRadioButton* sameScaleRadio = nullptr;
    QRadioButton* automaticRadio = nullptr;
    QRadioButton* keepSizeRadio = nullptr;
    QLabel* unitLabel = nullptr;
    QComboBox* unitCombo = nullptr;
    QComboBox* upCombo = nullptr;
    VDoubleSliderEdit* tessellationSlider = nullptr;
    QCheckBox* importerBox = nullptr;
    QCheckBox* accurateBox = nullptr;
    QCheckBox* animationBox = nullptr;
    QLineEdit* animationPath = nullptr;
    QPushButton* animationButton = nullptr;
    QCheckBox* nurbsBox = nullptr;
    QCheckBox* normalsBox = nullptr;
    QCheckBox* retainBox = nullptr;
    QCheckBox* partsBox = nullptr;
    QComboBox* groupByCombo = nullptr;
    QCheckBox* separateBox = nullptr;
    QDialogButtonBox* buttons = nullptr;
};
