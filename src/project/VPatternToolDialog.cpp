/*
 * Lays out copies of a source node as a grid or a ring and previews each change directly in the
 * scene. The edits write into the linear or circular values, then linearUpdated or circularUpdated
 * checks the count, lets ensureCopies match the number of copies, and places every node from the
 * transform recorded at opening. The environment is measured and resized only after the nodes are
 * placed. Accepting stores the opening state in one undo element; rejecting deletes the copies and
 * writes that state back.
 */
#include "VPatternToolDialog.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VDuplicateProgressReporter.h"
#include "VGuiHelpers.h"
#include "VIntegerSliderEdit.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"
#include "VWaitCursor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace
{

// CustomizeWindowHint drops the default title bar buttons, so the dialog is left through its own
// buttons or the Escape key, which ends in reject.
constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
const float kPi = 3.14159265358979f;
const QString kDegrees = QStringLiteral(" \u00b0");

} // namespace

// Records the source's transform and the render sizes before anything changes, since previews,
// Cancel and undo all work from these values. The spacings and the bold font must be set before
// the pages are created, because the pages read them.
VPatternToolDialog::VPatternToolDialog(VContext* owner, VNode* source, QWidget* parent)
    : QDialog(parent, kDialogFlags), context(owner)
{
    setWindowTitle(tr("Pattern Tool"));
    tvkScene_manager* scene = context->sceneManager();
    if (source) {
        // Kept as an id, not a pointer, because duplication can invalidate node pointers.
        sourceId = source->engineItemId();
        source->bounds(boxMin, boxMax);
        if (scene)
            scene->node_transform_components(source, sourceScale, sourceRotation, sourceTranslation,
                                             sourceUniform);
    }
    float* spacing[3] = {&linear.sx, &linear.sy, &linear.sz};
    // The starting step is twice the object's size, which leaves a gap as wide as the object: a
    // box 3 wide gets a spacing of 6. A maximum below the minimum means no bounds were found and
    // gives 0.
    for (int axis = 0; axis < 3; ++axis)
        *spacing[axis] = boxMax[axis] >= boxMin[axis] ? float(2.0 * (boxMax[axis] - boxMin[axis])) : 0.0f;
    circular.radius = linear.sx;
    // Gives linearUpdated valid counts to fall back on from the first refusal onward.
    lastLinear = linear;
    if (tvkRT_api* api = context->realtimeApi()) {
        tvkRT_settings settings{};
        // The mask limits the query to the two sizes; they are the values Cancel and switching off
        // the resize return to.
        api->get_settings(&settings, tvkRT_settings_mask(RTSET_ENVIRONMENT_SIZE | RTSET_GROUND_SIZE), 0);
        openEnvironment = settings.environment_size;
        openGround = settings.ground_size;
    }

    bold = font();
    bold.setWeight(QFont::Bold);
    formation = new QButtonGroup(this);
    auto* linearButton = new QRadioButton(tr("Linear"));
    auto* circularButton = new QRadioButton(tr("Circular"));
    linearButton->setFont(bold);
    circularButton->setFont(bold);
    formation->addButton(linearButton, 0);
    formation->addButton(circularButton, 1);
    auto* formationRow = new QHBoxLayout;
    formationRow->addWidget(linearButton);
    formationRow->addWidget(circularButton);

    center = new QCheckBox(tr("Center"));
    resize = new QCheckBox(tr("Resize Environment"));
    center->setChecked(true);
    resize->setChecked(true);
    cancel = new QPushButton(tr("Cancel"));
    ok = new QPushButton(tr("Ok"));
    for (QPushButton* button : {cancel, ok}) {
        // With both flags off, pressing Enter in one of the edits does not close the dialog.
        button->setDefault(false);
        button->setAutoDefault(false);
    }
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(cancel);
    buttonRow->addWidget(ok);

    linearPage = createLinearPage();
    circularPage = createCircularPage();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(formationRow);
    layout->addWidget(dividerLine());
    layout->addWidget(linearPage);
    layout->addWidget(circularPage);
    layout->addWidget(dividerLine());
    layout->addWidget(center);
    layout->addWidget(resize);
    layout->addWidget(dividerLine());
    layout->addLayout(buttonRow);

    connect(ok, &QPushButton::clicked, this, &VPatternToolDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &VPatternToolDialog::reject);
    connect(formation, &QButtonGroup::idClicked, this, &VPatternToolDialog::formationButtonClicked);
    connect(center, &QCheckBox::clicked, this, &VPatternToolDialog::centerClicked);
    connect(resize, &QCheckBox::clicked, this, &VPatternToolDialog::resizeClicked);

    // setChecked does not emit idClicked, so formationButtonClicked does not run and the page and
    // first layout are set up by hand.
    linearButton->setChecked(true);
    circularPage->hide();
    adjustSize();
    // Even with one instance this moves the source, because Center is on: its X and Z become 0.
    linearUpdated();
}

QLabel* VPatternToolDialog::boldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(bold);
    return label;
}

// Binds each edit to a field of linear by pointer, so the slots connected here take no value and
// read the struct.
QWidget* VPatternToolDialog::createLinearPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(boldLabel(tr("Instances")));
    int* counts[3] = {&linear.nx, &linear.ny, &linear.nz};
    float* spacing[3] = {&linear.sx, &linear.sy, &linear.sz};
    const QString axes[3] = {tr("X"), tr("Y"), tr("Z")};
    for (int axis = 0; axis < 3; ++axis) {
        countEdits[axis] = new VIntegerSliderEdit(axes[axis], 1, 10, counts[axis], 1, 1000);
        // Counts are applied on release rather than during the drag, since each new count makes or
        // deletes nodes in the scene.
        connect(countEdits[axis], &VIntegerSliderEdit::sliderReleased, this,
                &VPatternToolDialog::linearUpdated);
        connect(countEdits[axis], &VIntegerSliderEdit::editUpdated, this, &VPatternToolDialog::linearUpdated);
        layout->addWidget(countEdits[axis]);
    }
    layout->addSpacing(10);
    layout->addWidget(boldLabel(tr("Spacing")));
    for (int axis = 0; axis < 3; ++axis) {
        // The ranges scale with the starting spacing, so small and large objects both get a usable
        // slider.
        const float start = *spacing[axis];
        auto* edit =
            new VDoubleSliderEdit(axes[axis], 0.0, 10.0 * start, spacing[axis], -start, 100.0f * start);
        connect(edit, &VDoubleSliderEdit::valueUpdated, this, &VPatternToolDialog::linearUpdated);
        layout->addWidget(edit);
    }
    layout->addWidget(boldLabel(tr("Rotate objects")));
    auto* rotation = new VDoubleSliderEdit(tr("Y"), -180.0, 180.0, &linear.rotationY, -180.0f, 180.0f);
    rotation->setSuffix(kDegrees);
    connect(rotation, &VDoubleSliderEdit::valueUpdated, this, &VPatternToolDialog::linearUpdated);
    layout->addWidget(rotation);
    return page;
}

// Same binding as the linear page, but to the circular values. The radius already holds the X
// spacing chosen in the constructor.
QWidget* VPatternToolDialog::createCircularPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(boldLabel(tr("Settings")));
    circularCountEdit = new VIntegerSliderEdit(tr("Count"), 1, 10, &circular.n, 1, 1000);
    connect(circularCountEdit, &VIntegerSliderEdit::sliderReleased, this,
            &VPatternToolDialog::circularUpdated);
    connect(circularCountEdit, &VIntegerSliderEdit::editUpdated, this, &VPatternToolDialog::circularUpdated);
    layout->addWidget(circularCountEdit);
    const double sizeX = boxMax[0] >= boxMin[0] ? boxMax[0] - boxMin[0] : 0.0;
    auto* radius = new VDoubleSliderEdit(tr("Radius"), 0.1, 10.0 * sizeX, &circular.radius, 0.1f, 100000.0f);
    auto* fill = new VDoubleSliderEdit(tr("Fill angle"), 5.0, 360.0, &circular.fillAngle, 25.0f, 360.0f);
    fill->setSuffix(kDegrees);
    fill->setDecimals(1);
    layout->addWidget(radius);
    layout->addWidget(fill);
    layout->addWidget(boldLabel(tr("Rotate objects")));
    auto* rotation = new VDoubleSliderEdit(tr("Y"), -180.0, 180.0, &circular.rotationY, -180.0f, 180.0f);
    rotation->setSuffix(kDegrees);
    layout->addWidget(rotation);
    for (VDoubleSliderEdit* edit : {radius, fill, rotation})
        connect(edit, &VDoubleSliderEdit::valueUpdated, this, &VPatternToolDialog::circularUpdated);
    layout->addStretch();
    return page;
}

// The ids are the ones given to addButton: 0 for the grid, 1 for the ring.
int VPatternToolDialog::checkedFormation() const
{
    return formation->checkedId();
}

// Looks the source up afresh on each call; the result can be null and should not be held across a
// change to the number of copies.
VNode* VPatternToolDialog::sourceNode() const
{
    tvkScene_manager* scene = context->sceneManager();
    return scene && sourceId != 0 ? scene->find_node_by_item_id(sourceId) : nullptr;
}

// The source is the first element even when it is null, and then it is the only one. Copies that
// can no longer be found are left out, so the list may be shorter than the ids plus one.
std::vector<VNode*> VPatternToolDialog::currentNodes() const
{
    std::vector<VNode*> nodes{sourceNode()};
    if (!nodes.front())
        return nodes;
    tvkScene_manager* scene = context->sceneManager();
    for (int id : copies)
        if (VNode* copy = scene->find_node_by_item_id(id))
            nodes.push_back(copy);
    return nodes;
}

// Brings the copies to the wanted number and then reads the node list again, since earlier
// pointers may be stale. The source is not counted in wanted.
bool VPatternToolDialog::ensureCopies(int wanted, std::vector<VNode*>& out)
{
    tvkScene_manager* scene = context->sceneManager();
    bool changed = false;
    const int held = int(copies.size());
    if (held < wanted && scene) {
        QProgressDialog progress(this, kDialogFlags);
        progress.setWindowTitle(QStringLiteral("Vistrel 5"));
        progress.setLabelText(tr("Duplicating objects"));
        progress.setCancelButton(nullptr);
        // The progress window appears only if the work is expected to last longer than a second,
        // so small changes do not flash it.
        progress.setMinimumDuration(1000);
        progress.setWindowModality(Qt::WindowModal);
        progress.setAutoClose(false);
        VDuplicateProgressReporter reporter(&progress);
        VConfigurationContext* configuration = context->configuration();
        std::vector<int> made;
        scene->duplicate_node_copies(sourceNode(), configuration && configuration->linkDuplicateMaterials,
                                     wanted - held, made, &reporter);
        // Inserting one by one at the front reverses the batch: ids 7 and 8 added to a list
        // holding 5 give 8, 7, 5.
        for (int id : made)
            copies.insert(copies.begin(), id);
        progress.close();
        changed = !made.empty();
    } else if (held > wanted && scene) {
        // Copies the user takes back while the tool is open leave no undo trace.
        for (int i = wanted; i < held; ++i) {
            // Takes from the back, so the oldest copies go first. The id is dropped even if its
            // node is already gone, which keeps the list at the wanted length.
            if (VNode* copy = scene->find_node_by_item_id(copies.back()))
                copy->remove(true, false);
            copies.pop_back();
        }
        changed = true;
    }
    out = currentNodes();
    // All copies are renumbered on each call, because new ones enter at the front and shift the
    // rest. With a source named Chair, the newest copy becomes "Chair #0".
    if (VNode* source = out.front())
        for (std::size_t i = 1; i < out.size(); ++i)
            out[i]->rename(source->name + " #" + QByteArray::number(qulonglong(i - 1)));
    return changed;
}

// Builds on the opening scale and the opening X and Z rotation, so repeated previews do not add
// up. The Y rotation is replaced, not added to the source's own.
void VPatternToolDialog::applyTransform(VNode* node, double rotationY, double x, double y, double z)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    const double rotation[3] = {sourceRotation[0], rotationY, sourceRotation[2]};
    const double translation[3] = {x, y, z};
    scene->set_node_transform_components(node, sourceScale, rotation, translation, sourceUniform);
}

// Must be asked before ensureCopies, so that a refused count leaves the scene as it was.
bool VPatternToolDialog::acceptCount(long long positions)
{
    if (positions <= kMaxPositions)
        return true;
    VPromptService::warning(
        tr("A pattern holds at most %1 objects; %2 were asked for.").arg(kMaxPositions).arg(positions), this,
        tr("Pattern Tool"));
    return false;
}

void VPatternToolDialog::linearUpdated()
{
    const VWaitCursor wait;
    // The cast makes the product 64 bits wide before the check. Three counts of 1000 give
    // 1,000,000,000, which is refused; once accepted, the plain int product below is at most
    // 10000.
    if (!acceptCount((long long)linear.nx * linear.ny * linear.nz)) {
        // Only the counts go back; spacing and rotation keep their new values. updateValue makes
        // the edits show the restored numbers.
        linear.nx = lastLinear.nx;
        linear.ny = lastLinear.ny;
        linear.nz = lastLinear.nz;
        for (VIntegerSliderEdit* edit : countEdits)
            edit->updateValue();
        return;
    }
    lastLinear = linear;
    std::vector<VNode*> nodes;
    // One less than the number of cells, because the source fills the first cell itself.
    const bool changed = ensureCopies(linear.nx * linear.ny * linear.nz - 1, nodes);
    const bool centred = center->isChecked();
    // Half the grid's length to the left of the origin: 4 instances at spacing 2 start at -3 and
    // stand at -3, -1, 1 and 3. Without centring the source keeps its place and the grid grows
    // from it.
    const double x0 = centred ? double(-0.5f * (float(linear.nx - 1) * linear.sx)) : sourceTranslation[0];
    // Height is not centred, so the lowest row stays at the source's level with either setting.
    const double y0 = sourceTranslation[1];
    const double z0 = centred ? double(-0.5f * (float(linear.nz - 1) * linear.sz)) : sourceTranslation[2];
    std::size_t next = 0;
    double z = z0;
    // X runs fastest, then Y, then Z, so the node order fixes which copy gets which cell. The size
    // test in the inner loop stops the filling when fewer nodes exist than cells.
    for (int k = 0; k < linear.nz; ++k, z += linear.sz) {
        double y = y0;
        for (int j = 0; j < linear.ny; ++j, y += linear.sy) {
            double x = x0;
            for (int i = 0; i < linear.nx && next < nodes.size(); ++i, x += linear.sx) {
                VNode* node = nodes[next++];
                if (node)
                    applyTransform(node, linear.rotationY, x, y, z);
                else
                    qDebug("VNode is NULL!?!");
            }
        }
    }
    if (resize->isChecked()) {
        // Pending render commands are finished before resizeEnvironment reads the bounds of the
        // nodes just moved.
        if (tvkRT_api* api = context->realtimeApi())
            api->wait_for_commands();
        resizeEnvironment(nodes);
    }
    // Sent only when nodes were made or deleted; a mere move leaves the set of nodes unchanged.
    if (changed)
        emit updated();
}

void VPatternToolDialog::circularUpdated()
{
    const VWaitCursor wait;
    if (!acceptCount(circular.n)) {
        circular.n = lastCircularCount;
        circularCountEdit->updateValue();
        return;
    }
    lastCircularCount = circular.n;
    std::vector<VNode*> nodes;
    const bool changed = ensureCopies(circular.n - 1, nodes);
    // Divides by the count, not the count minus one, so a full circle does not put the last object
    // on the first. Four objects over 360 degrees stand 90 apart; over 180 they stand at 0, 45, 90
    // and 135. The count must be at least 1.
    const float stepDegrees = circular.fillAngle / float(circular.n);
    const float step = float(stepDegrees * kPi / 180.0f);
    const bool centred = center->isChecked();
    const float r = circular.radius;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]) {
            qDebug("VNode is NULL!?!");
            continue;
        }
        const float a = float(i) * step;
        // Centred, the ring lies around the origin and the source sits at X = radius. Otherwise
        // the radius is subtracted, so that at angle 0 the source keeps its own X and the ring's
        // centre lies one radius to its left.
        const double x =
            centred ? double(std::cos(a) * r) : double(std::cos(a) * r) + sourceTranslation[0] - r;
        const double z = centred ? double(std::sin(a) * r) : double(std::sin(a) * r) + sourceTranslation[2];
        // Subtracting the angle turns each object with the ring: at rotation 10 and steps of 90
        // the values are 10, -80, -170 and -260.
        applyTransform(nodes[i], double(circular.rotationY - a * 180.0f / kPi), x, sourceTranslation[1], z);
    }
    if (resize->isChecked() && circular.n > 1) {
        if (tvkRT_api* api = context->realtimeApi())
            api->wait_for_commands();
        resizeEnvironment(nodes);
    }
    if (changed)
        emit updated();
}

// Sizes the environment by the largest distance from the origin along any axis, not by the
// pattern's width. Bounds from -4 to 7 give 7, and so a size of 17.5. A lone source leaves the
// sizes alone.
void VPatternToolDialog::resizeEnvironment(const std::vector<VNode*>& nodes)
{
    if (nodes.size() < 2)
        return;
    float extent = 0.0f;
    for (VNode* node : nodes) {
        double low[3] = {1e20, 1e20, 1e20};
        double high[3] = {-1e20, -1e20, -1e20};
        // Nodes without bounds are skipped, otherwise the 1e20 start values would become the
        // extent.
        if (!node || !node->bounds(low, high))
            continue;
        for (int axis = 0; axis < 3; ++axis)
            extent = std::max({extent, float(std::fabs(low[axis])), float(std::fabs(high[axis]))});
    }
    appliedEnvironment = appliedGround = 2.5f * extent;
    applySizes(appliedEnvironment, appliedGround);
}

// The mask keeps the zeros in the other settings fields from being applied. The signal goes out
// even without a render API, so listeners still get the sizes.
void VPatternToolDialog::applySizes(float environment, float ground)
{
    if (tvkRT_api* api = context->realtimeApi()) {
        tvkRT_settings settings{};
        settings.environment_size = environment;
        settings.ground_size = ground;
        api->set_settings(&settings, tvkRT_settings_mask(RTSET_ENVIRONMENT_SIZE | RTSET_GROUND_SIZE), 0);
    }
    emit refreshEnvironmentAndGroundSize(environment, ground);
}

void VPatternToolDialog::resizeClicked()
{
    if (resize->isChecked()) {
        resizeEnvironment(currentNodes());
        return;
    }
    // Without resizing the scene keeps the sizes it had when the tool opened.
    appliedEnvironment = appliedGround = -1.0f;
    // The applied sizes were set to -1 just before, which tells accept that no resize is in force.
    applySizes(openEnvironment, openGround);
}

// Runs the whole layout again, since centring only changes the start position computed there.
void VPatternToolDialog::centerClicked()
{
    if (checkedFormation() != 0)
        circularUpdated();
    else
        linearUpdated();
}

void VPatternToolDialog::formationButtonClicked(int id)
{
    if (id == 0) {
        circularPage->hide();
        linearPage->show();
        adjustSize();
        linearUpdated();
    } else if (id == 1) {
        linearPage->hide();
        circularPage->show();
        adjustSize();
        // The ring takes over the grid's total, 3 x 1 x 2 becoming 6. The way back does not carry
        // the ring's count: the grid's own counts apply again, and surplus copies are deleted.
        circular.n = linear.nx * linear.ny * linear.nz;
        circularCountEdit->updateValue();
        circularUpdated();
    }
}

// Lets accept record an undo step when there are no copies but the source was moved or turned, as
// centring a single object does. The small tolerance ignores rounding in the stored components.
bool VPatternToolDialog::sourceMoved() const
{
    VNode* source = sourceNode();
    tvkScene_manager* scene = context->sceneManager();
    if (!source || !scene)
        return false;
    double scale[3], rotation[3], translation[3];
    float uniform = 1.0f;
    scene->node_transform_components(source, scale, rotation, translation, uniform);
    for (int i = 0; i < 3; ++i)
        if (std::fabs(scale[i] - sourceScale[i]) > 1e-9 ||
            std::fabs(rotation[i] - sourceRotation[i]) > 1e-9 ||
            std::fabs(translation[i] - sourceTranslation[i]) > 1e-9)
            return true;
    return std::fabs(uniform - sourceUniform) > 1e-9f;
}

void VPatternToolDialog::accept()
{
    // Negative means no resize is in force. Sizes equal to those at opening do not count as a
    // change either.
    const bool resized =
        appliedEnvironment >= 0.0f && (appliedEnvironment != openEnvironment || appliedGround != openGround);
    VUndo* undo = context->undo();
    if (undo && (!copies.empty() || resized || sourceMoved())) {
        const std::vector<VNode*> nodes = currentNodes();
        VUndo_elem* element = undo->push(UndoPattern, -1, nullptr);
        // One slot per node is enough: the source is left out and its slot serves the closing
        // null. Source, A and B give A, B, null. The array is handed to the undo element and not
        // freed here.
        element->copies = new VNode*[nodes.size()];
        std::size_t held = 0;
        for (std::size_t i = 1; i < nodes.size(); ++i)
            element->copies[held++] = nodes[i];
        element->copies[held] = nullptr;
        element->node = nodes.front();
        // The opening values are stored, not the current ones, because undo has to lead back to
        // them.
        std::copy(sourceScale, sourceScale + 3, element->scale);
        std::copy(sourceRotation, sourceRotation + 3, element->rotation);
        std::copy(sourceTranslation, sourceTranslation + 3, element->translation);
        element->uniformScale = sourceUniform;
        element->environmentSize = openEnvironment;
        element->groundSize = openGround;
    }
    QDialog::accept();
}

void VPatternToolDialog::reject()
{
    applySizes(openEnvironment, openGround);
    if (tvkScene_manager* scene = context->sceneManager()) {
        for (int id : copies)
            if (VNode* copy = scene->find_node_by_item_id(id))
                copy->remove(true, false);
        // Looked up after the copies are removed, so the pointer belongs to the tree as it is now.
        if (VNode* source = sourceNode())
            scene->set_node_transform_components(source, sourceScale, sourceRotation, sourceTranslation,
                                                 sourceUniform);
    }
    // Remembered before the list is cleared, and the signal is sent afterwards, so a listener
    // asking for the copy ids finds none.
    const bool hadCopies = !copies.empty();
    copies.clear();
    if (hadCopies)
        emit updated();
    QDialog::reject();
}

// Shows the coordinate legend while the dialog is open, as the edits are named by axis. The user's
// own setting is saved first, for hideEvent to restore.
void VPatternToolDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (VConfigurationContext* configuration = context->configuration()) {
        savedLegend = configuration->enableCoordinateLegend;
        configuration->set(&VConfigurationContext::enableCoordinateLegend, true);
    }
}

// Accepting and rejecting both hide the dialog, so the legend setting is restored here once for
// both.
void VPatternToolDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (VConfigurationContext* configuration = context->configuration())
        configuration->set(&VConfigurationContext::enableCoordinateLegend, savedLegend);
}
