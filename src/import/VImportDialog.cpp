/*
 * Asks how a model or scene file is to be brought in and carries the answers into an import record
 * and the configuration. The constructor gets the format flags for the record's file, builds the
 * controls that format calls for, and lays the stored settings over the record's values. Click
 * handlers keep the controls consistent and hide those the chosen mode has no use for. OK runs
 * accept(), which copies the controls into the record and the configuration. Cancelling skips that
 * step, but loading the stored settings and some click handlers have changed the record by then.
 */
#include "VImportDialog.h"

#include "VAccordionWidget.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VImport_parm.h"
#include "VPromptService.h"
#include "tvkImport_manager.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace
{

// The values serve as button ids in modeGroup and as the value of importAction in the
// configuration, so renumbering them changes what a stored setting means.
enum Mode { NewGeometry = 0, AddToScene = 1, UpdateGeometry = 2 };

struct Unit {
    const char* name;
    double metres;   // metres per model unit
    double perMetre; // model units per metre, as the scene keeps it
};
// The unit combo is filled in this order and geometryUnit stores the index, so reordering the rows
// changes what a stored index selects. The two numbers of a row are reciprocals: 0.0254 metres per
// inch against 39.37008 inches per metre.
const Unit kUnits[] = {
    {"meter", 1.0, 1.0}, {"inches", 0.0254, 39.37008}, {"feet", 0.3048, 3.28084},
    {"cm", 0.01, 100.0}, {"mm", 0.001, 1000.0},
};

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QStringLiteral("VDividerLine"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

QCheckBox* checkBox(const QString& text, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setChecked(checked);
    return box;
}

} // namespace

// The order of steps matters. The format flags must be set before the builders test them, the
// controls must exist before applyStoredSettings() writes to them, and the mode comes last because
// it hides part of what was built. The owner may be null, but parm may not: it is used through a
// pointer until accept(), so it has to outlive the dialog's use.
VImportDialog::VImportDialog(VContext* owner, VImport_parm* parm, bool singleMode, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), context(owner),
      record(parm), single(singleMode)
{
    setWindowTitle(tr("Vistrel Import"));
    setMinimumWidth(300);
    is_import_extension(&format, record->file);

    auto* layout = new QVBoxLayout(this);
    const QString path = QString::fromUtf8(record->file ? record->file : "");
    auto* fileLabel = new QLabel(tr("File: ") + QFileInfo(path).fileName(), this);
    fileLabel->setToolTip(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    layout->addWidget(fileLabel);
    layout->addWidget(divider(this));
    // A scene file whose check returns nonzero gets no choice between opening and importing. It
    // counts as an import at once and the two radios are not made, which is why later code tests
    // openRadio first.
    if (sceneFile()) {
        if (tvkImport_manager::scene_file_check(record->file) != 0)
            importScene = true;
        else
            buildSceneGroup(layout);
    }
    buildModeRadios(layout);
    buildLocation(layout);
    buildSize(layout);
    buildOrientation(layout);
    buildEnvironment(layout);
    buildMaterials(layout);
    buildGeometry(layout);
    layout->addStretch();

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&Import"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &VImportDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &VImportDialog::reject);
    layout->addWidget(buttons);

    applyStoredSettings();
    int mode = NewGeometry;
    if (!single) {
        VConfigurationContext* c = context ? context->configuration() : nullptr;
        mode = c ? c->importAction : AddToScene;
        // Only adding and updating are taken over from the configuration. A stored 0 (NewGeometry)
        // or an unknown value such as 7 becomes AddToScene, and the corrected value is written
        // back.
        if (mode != AddToScene && mode != UpdateGeometry) {
            mode = AddToScene;
            if (c)
                c->set(&VConfigurationContext::importAction, mode);
        }
    }
    // Checking a button from code emits no idClicked, so modeClicked() has to be called by hand or
    // the controls would not match the mode.
    modeGroup->button(mode)->setChecked(true);
    modeClicked(mode);
    // Has to follow modeClicked(), which has just shown the location, size and orientation groups;
    // they must be hidden again while "Open file" is selected.
    if (openRadio)
        bip_clicked();
}

// The groups of settings are made here, so that each one reports folding to adjustDialogSize() and
// is followed by a divider.
VAccordionWidget* VImportDialog::addGroup(QVBoxLayout* layout, const QString& title, const QString& key)
{
    auto* group = new VAccordionWidget(title, key, this);
    connect(group, &VAccordionWidget::widgetVisible, this, &VImportDialog::adjustDialogSize);
    layout->addWidget(group);
    layout->addWidget(divider(this));
    return group;
}

// Opening is the preselected choice. Both radios lead to the same handler, which looks at
// importRadio alone to tell the two cases apart.
void VImportDialog::buildSceneGroup(QVBoxLayout* layout)
{
    auto* title = new QLabel(tr("Vistrel BIP Import"), this);
    QFont font = title->font();
    font.setWeight(QFont::Bold);
    title->setFont(font);
    layout->addWidget(title);
    openRadio =
        new QRadioButton(tr("Open file") + "\n" +
                             tr("Closes the current scene and opens the bip in its original saved state."),
                         this);
    importRadio = new QRadioButton(
        tr("Import file") + "\n" +
            tr("Imports the bip into the current scene. Customize the import with the settings below."),
        this);
    openRadio->setChecked(true);
    connect(openRadio, &QRadioButton::clicked, this, &VImportDialog::bip_clicked);
    connect(importRadio, &QRadioButton::clicked, this, &VImportDialog::bip_clicked);
    layout->addWidget(openRadio);
    layout->addWidget(importRadio);
    layout->addWidget(divider(this));
}

// The radios are made in single mode too, only hidden: the constructor still checks one of them
// and accept() still reads the mode from the group. The ids come from the table, so the order on
// screen is free to differ from the enum's.
void VImportDialog::buildModeRadios(QVBoxLayout* layout)
{
    modeGroup = new QButtonGroup(this);
    modeBox = new QWidget(this);
    auto* box = new QVBoxLayout(modeBox);
    box->setContentsMargins(10, 0, 0, 0);
    const struct {
        const char* text;
        int id;
    } modes[] = {
        {"Add to Scene", AddToScene}, {"New Geometry", NewGeometry}, {"Update Geometry", UpdateGeometry}};
    for (const auto& m : modes) {
        auto* radio = new QRadioButton(tr(m.text), modeBox);
        modeGroup->addButton(radio, m.id);
        box->addWidget(radio);
    }
    connect(modeGroup, &QButtonGroup::idClicked, this, &VImportDialog::modeClicked);
    layout->addWidget(modeBox);
    QFrame* line = divider(this);
    layout->addWidget(line);
    if (single) {
        modeBox->hide();
        line->hide();
    }
}

// "Keep Original" is checked exactly when the other two boxes are not, and the click handlers hold
// to that rule. They are connected to clicked, which only user clicks emit, so they can set each
// other's boxes without calling one another in a loop.
void VImportDialog::buildLocation(QVBoxLayout* layout)
{
    locationGroup = addGroup(layout, tr("Location"), QStringLiteral("import.location"));
    centerBox = checkBox(tr("Center Geometry"), record->center, this);
    snapBox = checkBox(tr("Snap to Ground"), record->snap_to_ground, this);
    keepLocationBox = checkBox(tr("Keep Original"), !record->center && !record->snap_to_ground, this);
    connect(centerBox, &QCheckBox::clicked, this, &VImportDialog::do_not_use_keep_location_clicked);
    connect(snapBox, &QCheckBox::clicked, this, &VImportDialog::do_not_use_keep_location_clicked);
    connect(keepLocationBox, &QCheckBox::clicked, this, &VImportDialog::use_keep_location_clicked);
    locationGroup->addWidget(centerBox);
    locationGroup->addWidget(snapBox);
    locationGroup->addWidget(keepLocationBox);
}

void VImportDialog::buildSize(QVBoxLayout* layout)
{
    sizeGroup = addGroup(layout, tr("Size"), QStringLiteral("import.size"));
    sameScaleRadio = new QRadioButton(tr("Same Scale as Last Import"), this);
    automaticRadio = new QRadioButton(tr("Automatic"), this);
    keepSizeRadio = new QRadioButton(tr("Keep Original"), this);
    for (QRadioButton* radio : {sameScaleRadio, automaticRadio, keepSizeRadio}) {
        sizeGroup->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, &VImportDialog::adjustGeometryUnits);
    }
    // Only OBJ and STL files get the unit row. For other formats unitCombo is not made, and
    // accept() then leaves unit_scale as it came.
    if (format.obj || format.stl) {
        auto* row = new QHBoxLayout;
        unitLabel = new QLabel(tr("Geometry Unit") + ":", this);
        unitCombo = new QComboBox(this);
        for (const Unit& unit : kUnits)
            unitCombo->addItem(tr(unit.name), unit.metres);
        VConfigurationContext* c = context ? context->configuration() : nullptr;
        // The stored index is held within the list, so 9 selects the last of the five items (index
        // 4). Without a configuration the first item, metres, is used.
        unitCombo->setCurrentIndex(c ? qBound(0, c->geometryUnit, unitCombo->count() - 1) : 0);
        // The scene's unit value (model units per metre) picks the item it stands for.
        tvkRT_api* api = context ? context->realtimeApi() : nullptr;
        tvkRT_settings units{};
        // A unit the running scene reports takes precedence over the stored one. The tolerance
        // grows with the value because the scene keeps a float: for inches it is about 0.00039, so
        // 39.3701 still matches 39.37008, and for millimetres it is 0.01. A value that matches no
        // row leaves the stored choice in place.
        if (api && api->get_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS))
            for (int i = 0; i < unitCombo->count(); ++i)
                if (std::fabs(units.extra.f - kUnits[i].perMetre) < 1e-5 * std::max(1.0, kUnits[i].perMetre))
                    unitCombo->setCurrentIndex(i);
        row->addWidget(unitLabel);
        row->addWidget(unitCombo);
        sizeGroup->addLayout(row);
    }
    QRadioButton* preselected = sameScaleRadio;
    // In single mode "Same Scale as Last Import" is never preselected, since that mode hides the
    // radio; a record asking for it gets Automatic instead. Otherwise prefer_last_scale wins over
    // the record's size_mode.
    if (single || (record->size_mode != VImport_parm::kSameScaleAsLast && !record->prefer_last_scale))
        preselected = record->size_mode == VImport_parm::kKeepOriginalSize ? keepSizeRadio : automaticRadio;
    preselected->setChecked(true);
}

void VImportDialog::buildOrientation(QVBoxLayout* layout)
{
    orientationGroup = addGroup(layout, tr("Up Orientation"), QStringLiteral("import.orientation"));
    upCombo = new QComboBox(this);
    upCombo->setMinimumWidth(100);
    const char* axes[] = {"X", "Y", "Z", "-X", "-Y", "-Z"};
    // Each item carries its axis number as data, 0 for X up to 5 for -Z. That number is what the
    // up vector settings and the record's up_axis hold, and setUpAxis() looks it up.
    for (int i = 0; i < 6; ++i)
        upCombo->addItem(QString::fromLatin1(axes[i]), i);
    orientationGroup->addWidget(upCombo);
}

void VImportDialog::buildEnvironment(QVBoxLayout* layout)
{
    environmentGroup = addGroup(layout, tr("Environment and Camera"), QStringLiteral("import.general"));
    adjustCameraBox = checkBox(tr("Adjust Camera to Look at Geometry"), record->adjust_camera, this);
    adjustEnvironmentBox =
        checkBox(tr("Adjust Environment to Fit Geometry"), record->adjust_environment, this);
    environmentGroup->addWidget(adjustCameraBox);
    environmentGroup->addWidget(adjustEnvironmentBox);
    // This box exists only for formats with a camera option, so later code tests it for null. The
    // two boxes above are made for every format and are used without a test.
    if (format.hasCameraOption) {
        importCamerasBox = checkBox(tr("Import Cameras"), record->import_cameras, this);
        environmentGroup->addWidget(importCamerasBox);
    }
}

// Each control added here clears materialsEmpty; if none is added, modeClicked() hides the group
// rather than show an empty heading. In single mode retainBox is not made, and accept() then
// records that materials are not retained.
void VImportDialog::buildMaterials(QVBoxLayout* layout)
{
    materialsGroup = addGroup(layout, tr("Materials"), QStringLiteral("import.materials"));
    VConfigurationContext* c = context ? context->configuration() : nullptr;
    if (!single) {
        retainBox = checkBox(tr("Retain Materials"), record->retain_materials, this);
        connect(retainBox, &QCheckBox::clicked, this, &VImportDialog::retainMaterialClicked);
        materialsGroup->addWidget(retainBox);
        materialsEmpty = false;
    }
    if (format.hasPartsOption) {
        partsBox = checkBox(tr("Keep Individual Parts"), c && c->keepSeparateParts, this);
        materialsGroup->addWidget(partsBox);
        materialsEmpty = false;
    }
    if (format.obj || format.alias) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(tr("Group by"), this));
        groupByCombo = new QComboBox(this);
        if (format.obj)
            groupByCombo->addItems({tr("Materials"), tr("Objects")});
        else
            groupByCombo->addItems({tr("Shader"), tr("Layer"), tr("Object")});
        row->addWidget(groupByCombo);
        materialsGroup->addLayout(row);
        materialsEmpty = false;
    }
    if (format.alias) {
        // Connected after the combo has been filled, so adding the items does not trigger the
        // handler before separateBox exists.
        connect(groupByCombo, &QComboBox::currentTextChanged, this, &VImportDialog::groupTypeChanged);
        separateBox = checkBox(tr("Separate materials by layer"), false, this);
        materialsGroup->addWidget(separateBox);
    }
}

void VImportDialog::buildGeometry(QVBoxLayout* layout)
{
    const VImportFormat& f = format;
    // A camera option alone is enough to make the group although it adds no row here. The row
    // count then stays 0 and geometryEmpty makes modeClicked() hide the group.
    if (!(f.hasCameraOption || f.hasImporterChoice || f.hasPartsOption || f.hasTessellation ||
          f.hasNurbsOption))
        return;
    geometryGroup = addGroup(layout, tr("Geometry"), QStringLiteral("import.geometry"));
    auto* grid = new QGridLayout;
    int row = 0;
    if (f.hasTessellation) {
        // The slider is given the address of the tessellation member, the value accept() reads.
        // Code that changes the member must call updateValue() afterwards, as
        // applyStoredSettings() does.
        tessellationSlider =
            new VDoubleSliderEdit(tr("Tessellation Quality"), 0.001, 1.0, &tessellation, 0.001f, 1.0f, this);
        grid->addWidget(tessellationSlider, row++, 0, 1, 2);
    }
    // Must come before the accurate tessellation and NURBS boxes, because their first state
    // depends on whether this box exists and is checked. Here a check means the old importers;
    // applyFormatSettings() turns that meaning round for SolidWorks and Solid Edge.
    if (f.hasImporterChoice) {
        importerBox = checkBox(tr("Use Old Importers"), !record->new_importer, this);
        grid->addWidget(importerBox, row++, 0, 1, 2);
    }
    if (f.hasAccurateTessellation) {
        accurateBox =
            checkBox(tr("Accurate Tessellation"),
                     record->accurate_tessellation && (!importerBox || importerBox->isChecked()), this);
        grid->addWidget(accurateBox, row++, 0, 1, 2);
    }
    if (f.proe) {
        animationBox = checkBox(tr("Import animation from .fra file"), false, this);
        connect(animationBox, &QCheckBox::clicked, this, &VImportDialog::useAnimationClicked);
        grid->addWidget(animationBox, row++, 0, 1, 2);
        animationPath = new QLineEdit(this);
        animationPath->setReadOnly(true);
        animationButton = new QPushButton(this);
        animationButton->setObjectName(QStringLiteral("FlatButton"));
        animationButton->setFixedSize(20, 20);
        animationButton->setToolTip(tr("Load .fra animation"));
        connect(animationButton, &QPushButton::clicked, this, &VImportDialog::loadAnimation);
        // The path and its button share one row, so row advances only after the button. Both stay
        // hidden until useAnimationClicked() finds the box checked.
        grid->addWidget(animationPath, row, 0);
        grid->addWidget(animationButton, row++, 1);
        animationPath->hide();
        animationButton->hide();
    }
    if (f.hasNurbsOption) {
        nurbsBox = checkBox(tr("Import NURBS data"),
                            record->include_nurbs && (!importerBox || importerBox->isChecked()), this);
        grid->addWidget(nurbsBox, row++, 0, 1, 2);
    }
    if (f.obj) {
        normalsBox = checkBox(tr("Calculate Normals"), false, this);
        grid->addWidget(normalsBox, row++, 0, 1, 2);
    }
    geometryEmpty = row == 0;
    geometryGroup->addLayout(grid);
}

// An axis number that is not in the list leaves the selection alone. With a format's own setting
// of, say, 9, the general up vector applied just before it stays selected.
void VImportDialog::setUpAxis(int value)
{
    const int index = upCombo->findData(value);
    if (index >= 0)
        upCombo->setCurrentIndex(index);
}

// Without a configuration the controls keep the values the builders took from the record.
void VImportDialog::applyStoredSettings()
{
    VConfigurationContext* c = context ? context->configuration() : nullptr;
    if (!c)
        return;
    setUpAxis(c->upVector);
    tessellation = c->tessellationQuality;
    // Follows the general up axis and tessellation quality so that a format's own values replace
    // them. It must also precede the tests below, since it may disable the accurate tessellation
    // box.
    applyFormatSettings(*c);
    // A disabled box is skipped, so the record keeps its own value, and newImporterClicked() can
    // bring that value back when the box is enabled again.
    if (accurateBox && accurateBox->isEnabled()) {
        record->accurate_tessellation = c->datakitAccurateTessellation;
        accurateBox->setChecked(record->accurate_tessellation && (!importerBox || importerBox->isChecked()));
    }
    if (nurbsBox && nurbsBox->isEnabled()) {
        record->include_nurbs = c->includeNurbs;
        nurbsBox->setChecked(record->include_nurbs && (!importerBox || importerBox->isChecked()));
    }
    if (importCamerasBox)
        importCamerasBox->setChecked(record->import_cameras);
    if (tessellationSlider)
        tessellationSlider->updateValue();
    record->center = c->centerModel;
    record->snap_to_ground = c->snapToGround;
    centerBox->setChecked(record->center);
    snapBox->setChecked(record->snap_to_ground);
    keepLocationBox->setChecked(!record->center && !record->snap_to_ground);
    adjustCameraBox->setChecked(c->adjustCamera);
    if (retainBox)
        retainBox->setChecked(c->retainMaterials);
}

void VImportDialog::applyFormatSettings(VConfigurationContext& c)
{
    const VImportFormat& f = format;
    // Makes the box mean "use the new importer" and shows the stored choice. setChecked() emits no
    // clicked, so the dependent controls are enabled or disabled here directly;
    // newImporterClicked() does the same for later clicks.
    auto importerChoice = [this](bool stored) {
        if (!importerBox)
            return;
        importerBox->setText(tr("New Importer (Beta)"));
        importerBox->setChecked(stored);
        connect(importerBox, &QCheckBox::clicked, this, &VImportDialog::newImporterClicked);
        if (tessellationSlider)
            tessellationSlider->setEnabled(stored);
        if (accurateBox)
            accurateBox->setEnabled(stored);
    };
    if (f.step) {
        setUpAxis(c.stepUpVector);
        tessellation = c.stepTessellationQuality;
    } else if (f.iges) {
        setUpAxis(c.igesUpVector);
        tessellation = c.igesTessellationQuality;
    } else if (f.proe && !f.solidedge) {
        setUpAxis(c.proeUpVector);
        tessellation = c.proeTessellationQuality;
        if (animationBox) {
            animationBox->setChecked(record->use_animation_file);
            animationPath->setText(QString::fromUtf8(record->animation_file));
            // Called by hand because setChecked() emits no clicked; without it the path row would
            // stay hidden although the box is checked.
            useAnimationClicked();
        }
    } else if (f.fbx) {
        setUpAxis(c.fbxUpVector);
    } else if (f.dwg || f.dxf) {
        setUpAxis(c.dwgUpVector);
    } else if (f.alias) {
        record->accurate_tessellation = c.aliasAccurateTessellation;
        if (accurateBox)
            accurateBox->setChecked(c.aliasAccurateTessellation);
        setUpAxis(c.aliasUpVector);
        tessellation = c.aliasTessellationQuality;
        // The bound is the last index of the three Alias entries, so a stored 5 selects "Object".
        // The OBJ list further down has two entries and is bounded by 1.
        groupByCombo->setCurrentIndex(qBound(0, c.aliasGroupBy, 2));
        separateBox->setChecked(c.aliasSeparateMaterials);
        // Needed even though the combo is connected: setting an index that is already current
        // emits no change, and the "Separate materials by layer" box would keep its old
        // visibility.
        groupTypeChanged(groupByCombo->currentText());
    } else if (f.obj) {
        groupByCombo->setCurrentIndex(qBound(0, c.objGroupBy, 1));
        normalsBox->setChecked(c.objComputeNormals);
    } else if (f.sketchup) {
        setUpAxis(c.sketchupUpVector);
    } else if (f.rhino) {
        setUpAxis(c.rhinoUpVector);
    } else if (f.maya) {
        setUpAxis(c.mayaUpVector);
        tessellation = c.mayaTessellationQuality;
    } else if (f.solidworks) {
        importerChoice(c.sldUseNewImporter);
    }
    if (f.solidedge)
        importerChoice(c.solidedgeUseNewImporter);
}

void VImportDialog::shrink()
{
    adjustSize();
    resize(sizeHint());
}

// Everything a mode can hide is shown first and only then is the new mode's share hidden, so the
// result does not depend on the mode before. Going from Update Geometry to Add to Scene, for
// instance, brings the location, size and orientation groups back. Widgets this format or mode
// never made are null and are passed over.
void VImportDialog::modeClicked(int id)
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{locationGroup, sizeGroup, orientationGroup, materialsGroup,
                                         retainBox, adjustEnvironmentBox, geometryGroup, sameScaleRadio})
        if (w)
            w->show();
    if (id == NewGeometry) {
        if (materialsEmpty)
            materialsGroup->hide();
        sameScaleRadio->hide();
    } else if (id == AddToScene) {
        if (materialsEmpty)
            materialsGroup->hide();
        adjustEnvironmentBox->hide();
    } else if (id == UpdateGeometry) {
        for (QWidget* w : std::initializer_list<QWidget*>{locationGroup, sizeGroup, orientationGroup,
                                                          materialsGroup, retainBox, adjustEnvironmentBox})
            if (w)
                w->hide();
    }
    if (geometryGroup && geometryEmpty)
        geometryGroup->hide();
    // Showing the size group does not decide whether the unit row belongs there, so that is
    // settled again before the window is fitted.
    adjustGeometryUnits();
    shrink();
}

// Used only when the scene radios exist. Opening restores a saved scene as it is, so the mode
// radios and the import groups are hidden and the button reads "Open". The materials group is
// hidden in both cases.
void VImportDialog::bip_clicked()
{
    importScene = importRadio && importRadio->isChecked();
    buttons->button(QDialogButtonBox::Ok)->setText(importScene ? tr("&Import") : tr("&Open"));
    modeBox->setVisible(importScene && !single);
    for (QWidget* w :
         std::initializer_list<QWidget*>{environmentGroup, sizeGroup, orientationGroup, locationGroup})
        w->setVisible(importScene);
    materialsGroup->hide();
    shrink();
}

// Unchecking "Keep Original" turns centring on, because one of the three boxes must always be
// checked. The record is updated along with the boxes, but accept() reads the boxes again in the
// end.
void VImportDialog::use_keep_location_clicked()
{
    if (keepLocationBox->isChecked()) {
        centerBox->setChecked(false);
        snapBox->setChecked(false);
        record->center = record->snap_to_ground = false;
    } else {
        centerBox->setChecked(true);
        record->center = true;
    }
}

void VImportDialog::do_not_use_keep_location_clicked()
{
    if (centerBox->isChecked() || snapBox->isChecked()) {
        keepLocationBox->setChecked(false);
    } else {
        // The user has just cleared the last of the two boxes, so "Keep Original" takes over. The
        // handler is called directly because setChecked() does not emit clicked.
        keepLocationBox->setChecked(true);
        use_keep_location_clicked();
    }
}

void VImportDialog::useAnimationClicked()
{
    const bool on = animationBox && animationBox->isChecked();
    if (animationPath) {
        animationPath->setVisible(on);
        animationButton->setVisible(on);
    }
}

void VImportDialog::groupTypeChanged(const QString& text)
{
    if (separateBox)
        separateBox->setVisible(text == tr("Layer"));
}

// With automatic sizing the unit row is hidden but keeps its selection, and accept() still stores
// the unit and passes it on as unit_scale.
void VImportDialog::adjustGeometryUnits()
{
    const bool automatic = automaticRadio && automaticRadio->isChecked();
    if (unitLabel) {
        unitLabel->setVisible(!automatic);
        unitCombo->setVisible(!automatic);
    }
}

void VImportDialog::retainMaterialClicked()
{
    // Without material templates there is nothing to enable or disable beside the box.
}

// The record is not changed here, so it remembers the settings while the boxes are off. With
// accurate_tessellation true, switching the importer off clears the box and switching it on checks
// it again. The boxes return to the record's value, not to what the user last ticked.
void VImportDialog::newImporterClicked()
{
    const bool on = importerBox && importerBox->isChecked();
    if (tessellationSlider)
        tessellationSlider->setEnabled(on);
    if (accurateBox) {
        accurateBox->setEnabled(on);
        accurateBox->setChecked(on && record->accurate_tessellation);
    }
    if (nurbsBox) {
        nurbsBox->setEnabled(on);
        nurbsBox->setChecked(on && record->include_nurbs);
    }
}

void VImportDialog::loadAnimation()
{
    const QString folder = QFileInfo(QString::fromUtf8(record->file ? record->file : "")).absolutePath();
    const QString path =
        VPromptService::openFileName(this, tr("Load .fra animation"), folder, tr(".fra animation (*.fra)"));
    // An empty path means nothing was picked, and the earlier path stays. The choice reaches the
    // record only in accept(), through writeFormatKeys().
    if (!path.isEmpty())
        animationPath->setText(path);
}

void VImportDialog::adjustDialogSize(bool open)
{
    if (!open)
        shrink();
}

void VImportDialog::accept()
{
    std::unique_ptr<VConfigurationContext> fallback;
    // A temporary configuration stands in when there is none, so the code below can write through
    // c without testing for null. It lives only until this method returns.
    if (!context || !context->configuration())
        fallback = std::make_unique<VConfigurationContext>(5);
    VConfigurationContext& c = fallback ? *fallback : *context->configuration();
    const int up = upCombo->currentData().toInt();
    const int mode = modeGroup->checkedId();
    // Only these two modes are remembered in importAction, the same two the constructor accepts
    // from it. New geometry is the one case that replaces the scene, and keep_scene and new_scene
    // are always set as opposites.
    if (mode == AddToScene || mode == UpdateGeometry) {
        record->keep_scene = true;
        record->new_scene = false;
        c.set(&VConfigurationContext::importAction, mode);
    } else {
        record->keep_scene = false;
        record->new_scene = true;
    }
    record->size_mode = automaticRadio->isChecked()  ? VImport_parm::kAutomaticSize
                        : keepSizeRadio->isChecked() ? VImport_parm::kKeepOriginalSize
                                                     : VImport_parm::kSameScaleAsLast;
    c.set(&VConfigurationContext::geometryScale, record->size_mode);
    if (unitCombo) {
        c.set(&VConfigurationContext::geometryUnit, unitCombo->currentIndex());
        // The item's data is metres per model unit, so choosing "mm" gives a unit_scale of 0.001.
        record->unit_scale = float(unitCombo->currentData().toDouble());
    }
    record->retain_materials = retainBox && retainBox->isChecked();
    record->update_geometry = mode == UpdateGeometry;
    if (importCamerasBox)
        record->import_cameras = importCamerasBox->isChecked();
    if (partsBox) {
        record->keep_parts = partsBox->isChecked();
        c.set(&VConfigurationContext::keepSeparateParts, record->keep_parts);
    }
    if (format.hasTessellation)
        record->tessellation = tessellation;
    record->center = centerBox->isChecked();
    record->snap_to_ground = snapBox->isChecked();
    record->up_axis = up;
    record->adjust_camera = adjustCameraBox->isChecked();
    record->adjust_environment = adjustEnvironmentBox->isChecked();
    // The plain reading of the box, where a check means the old importers. writeFormatKeys() later
    // replaces it for SolidWorks and Solid Edge, whose box means the opposite.
    if (importerBox)
        record->new_importer = !importerBox->isChecked();
    if (normalsBox)
        record->compute_normals = normalsBox->isChecked();
    else if (format.zpr)
        record->compute_normals = true;
    if (normalsBox || format.zpr)
        c.set(&VConfigurationContext::objComputeNormals, record->compute_normals);
    // Clears what an earlier import may have left in the manager. This has to happen before
    // writeFormatKeys(), which sets the dedicated importer again for SolidWorks and Solid Edge.
    if (tvkImport_manager* manager = context ? context->importManager() : nullptr) {
        manager->set_use_dedicated_importer(false);
        manager->set_use_material_template(false);
    }
    if (accurateBox) {
        record->accurate_tessellation = accurateBox->isChecked();
        c.set(&VConfigurationContext::datakitAccurateTessellation, record->accurate_tessellation);
    }
    // Writes record fields such as tessellation and new_importer to the format's own keys, so
    // those fields must be final by now.
    writeFormatKeys(c, up);
    c.set(&VConfigurationContext::tessellationQuality, record->tessellation);
    const VImportFormat& f = format;
    // The listed formats keep the up axis under their own key alone, so an import of one of them
    // does not change the default for the rest. FBX, DWG, DXF and Maya write both their own key
    // and this one.
    if (!(f.rhino || f.sketchup || f.alias || f.proe || f.iges || f.step))
        c.set(&VConfigurationContext::upVector, up);
    c.set(&VConfigurationContext::centerModel, record->center);
    c.set(&VConfigurationContext::snapToGround, record->snap_to_ground);
    c.set(&VConfigurationContext::adjustCamera, record->adjust_camera);
    c.set(&VConfigurationContext::retainMaterials, record->retain_materials);
    if (nurbsBox) {
        record->include_nurbs = nurbsBox->isChecked() && (!importerBox || importerBox->isChecked());
        c.set(&VConfigurationContext::includeNurbs, record->include_nurbs);
    }
    // True only if the user was offered the choice and left it at "Open file". A scene file
    // without the radios is always imported.
    record->open_scene = sceneFile() && openRadio && openRadio->isChecked();
    QDialog::accept();
}

// The first matching flag decides, so Solid Edge is tested before Pro/E, just as
// applyFormatSettings() keeps the two apart. A format that matches none has only the general keys
// written by accept().
void VImportDialog::writeFormatKeys(VConfigurationContext& c, int up)
{
    const VImportFormat& f = format;
    tvkImport_manager* manager = context ? context->importManager() : nullptr;
    const bool newImporter = importerBox && importerBox->isChecked();
    if (f.solidworks) {
        // For SolidWorks and Solid Edge the record always says new importer; the user's choice
        // goes to the manager instead. An unchecked box asks it for the dedicated importer.
        record->new_importer = true;
        if (manager)
            manager->set_use_dedicated_importer(!newImporter);
        c.set(&VConfigurationContext::sldUseNewImporter, newImporter);
    } else if (f.solidedge) {
        record->new_importer = true;
        if (manager)
            manager->set_use_dedicated_importer(!newImporter);
        c.set(&VConfigurationContext::solidedgeUseNewImporter, newImporter);
    } else if (f.step) {
        c.set(&VConfigurationContext::stepUpVector, up);
        c.set(&VConfigurationContext::stepUseOldImporter, !record->new_importer);
        c.set(&VConfigurationContext::stepTessellationQuality, record->tessellation);
    } else if (f.iges) {
        c.set(&VConfigurationContext::igesUpVector, up);
        c.set(&VConfigurationContext::igesUseOldImporter, !record->new_importer);
        c.set(&VConfigurationContext::igesTessellationQuality, record->tessellation);
    } else if (f.proe) {
        c.set(&VConfigurationContext::proeUpVector, up);
        c.set(&VConfigurationContext::proeTessellationQuality, record->tessellation);
        record->use_animation_file = animationBox && animationBox->isChecked();
        // The UTF-8 bytes belong to a temporary that lasts until the end of this statement, so the
        // pointer is valid only during the call.
        record->set_animation_file(animationPath ? animationPath->text().toUtf8().constData() : "");
    } else if (f.alias) {
        record->group_by = groupByCombo->currentIndex();
        c.set(&VConfigurationContext::aliasGroupBy, record->group_by);
        c.set(&VConfigurationContext::aliasUpVector, up);
        c.set(&VConfigurationContext::aliasTessellationQuality, record->tessellation);
        record->accurate_tessellation = accurateBox && accurateBox->isChecked();
        c.set(&VConfigurationContext::aliasAccurateTessellation, record->accurate_tessellation);
        record->separate_materials = separateBox->isChecked();
        c.set(&VConfigurationContext::aliasSeparateMaterials,
              separateBox->isChecked() && separateBox->isEnabled());
    } else if (f.fbx) {
        c.set(&VConfigurationContext::fbxUpVector, up);
    } else if (f.dwg || f.dxf) {
        c.set(&VConfigurationContext::dwgUpVector, up);
    } else if (f.sketchup) {
        c.set(&VConfigurationContext::sketchupUpVector, up);
    } else if (f.rhino) {
        c.set(&VConfigurationContext::rhinoUpVector, up);
    } else if (f.maya) {
        c.set(&VConfigurationContext::mayaUpVector, up);
        c.set(&VConfigurationContext::mayaTessellationQuality, record->tessellation);
    } else if (f.obj) {
        // Index 0, "Materials", gives false and is stored as 0; index 1, "Objects", gives true and
        // is stored as 1, which applyFormatSettings() uses as the combo index again.
        record->group_by_objects = groupByCombo->currentIndex() != 0;
        c.set(&VConfigurationContext::objGroupBy, record->group_by_objects ? 1 : 0);
    }
}
