/*
 * Shows and edits the transform of the selected nodes: nine number fields and a uniform scale for
 * a single node, and buttons that act on the whole selection. A selected node is read from the
 * scene manager into the fields and into a copy of its state before the next edit. An edit first
 * puts that copy into an undo element, then writes the fields to the scene, and the written values
 * become the new copy. Changes reported by the scene are read back in, except while the page is
 * writing its own.
 */
#include "VTransformationProperties.h"

#include "VContext.h"
#include "VDoubleSliderEdit.h"
#include "VDoubleSpinBox.h"
#include "VMoveTool.h"
#include "VNode.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Bounds the scale fields as well as the translation fields, in both directions.
constexpr double kTranslationRange = 100000000.0;

// The total, the secondary count and the special count each suffice on their own: a total of 0
// with 12 secondary still gives true. The instance count is collected because the call asks for
// it, but does not decide anything.
bool hasGeometryBelow(const VNode* node)
{
    qint64 polygons = 0;
    qint64 secondary = 0;
    int special = 0;
    int instances = 0;
    const qint64 sum = node->countGeometry(polygons, secondary, special, instances);
    return sum != 0 || secondary != 0 || special != 0;
}

} // namespace

VTransformationProperties::VTransformationProperties(VContext* owner, QWidget* parent)
    : QWidget(parent), context(owner)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // buildFields() has to run before the connections below, since it creates the widgets they
    // use. The scroll area takes ownership of the returned widget.
    scroll->setWidget(buildFields());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // The nine fields lie in groups of three: 0 to 2 translation, 3 to 5 rotation, 6 to 8 scale,
    // each in the order X, Y, Z. The undo and scene calls rely on the same layout.
    for (int axis = 0; axis < 3; ++axis) {
        connect(fields[axis], &VDoubleSpinBox::valueChanged, this,
                &VTransformationProperties::translationChanged);
        connect(fields[3 + axis], &VDoubleSpinBox::valueChanged, this,
                &VTransformationProperties::rotationChanged);
        connect(fields[6 + axis], &VDoubleSpinBox::valueChanged, this,
                &VTransformationProperties::scaleChanged);
    }
    connect(uniformEdit, &VDoubleSliderEdit::valueUpdated, this, &VTransformationProperties::valueChanged);
    connect(moveButton, &QToolButton::clicked, this, &VTransformationProperties::moveTool);
    connect(snapToGroundButton, &QToolButton::clicked, this, &VTransformationProperties::snapToGround);
    connect(centreButton, &QToolButton::clicked, this, &VTransformationProperties::center);
    connect(resetAllButton, &QToolButton::clicked, this, &VTransformationProperties::reset);
    if (tvkScene_manager* scene = context->sceneManager())
        connect(scene, &tvkScene_manager::transformationUpdated, this,
                &VTransformationProperties::transformationUpdated);
}

QWidget* VTransformationProperties::buildFields()
{
    struct Range {
        double minimum, maximum, value, step;
    };
    const Range ranges[3] = {{-kTranslationRange, kTranslationRange, 0.0, 0.1},
                             {-180.0, 180.0, 0.0, 1.0},
                             {-kTranslationRange, kTranslationRange, 1.0, 0.1}};
    for (int i = 0; i < 9; ++i) {
        // Integer division picks the row: field 4 gives 1, the rotation range of -180 to 180.
        const Range& range = ranges[i / 3];
        fields[i] = new VDoubleSpinBox;
        fields[i]->setRange(range.minimum, range.maximum);
        fields[i]->setSingleStep(range.step);
        fields[i]->setValue(range.value);
        // Read back and not taken from the range, because a spin box rounds to its decimals.
        // fieldComponents() compares against exactly this number.
        shownFieldValues[i] = fields[i]->value();
    }
    // The slider is bound to the member uniform by address. That is why valueChanged() needs no
    // argument and why showNode() sets uniform before it calls updateValue().
    uniformEdit = new VDoubleSliderEdit(tr("Scale"), 0.01, 10.0, &uniform, 1e-8f, 10000.0f);
    uniformEdit->setDecimals(4);
    moveButton = new QToolButton;
    moveButton->setText(tr("Move Tool"));
    snapToGroundButton = new QToolButton;
    snapToGroundButton->setText(tr("Snap to ground"));
    centreButton = new QToolButton;
    centreButton->setText(tr("Center"));
    resetAllButton = new QToolButton;
    resetAllButton->setText(tr("Reset"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(2);
    grid->addWidget(moveButton, 0, 0, 1, 4, Qt::AlignHCenter);
    grid->addWidget(new QLabel(tr("Translation")), 1, 1);
    grid->addWidget(new QLabel(tr("Rotation")), 1, 2);
    grid->addWidget(new QLabel(tr("Scale")), 1, 3);
    const char* const axes[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        grid->addWidget(new QLabel(QLatin1String(axes[axis])), 2 + axis, 0);
        // Turns the groups into columns: kind 2 and axis 1 give field 7, scale Y, at row 3 and
        // column 3.
        for (int kind = 0; kind < 3; ++kind)
            grid->addWidget(fields[3 * kind + axis], 2 + axis, 1 + kind);
    }
    for (int column = 1; column <= 3; ++column)
        grid->setColumnStretch(column, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(snapToGroundButton);
    buttons->addWidget(centreButton);
    buttons->addWidget(resetAllButton);

    auto* contents = new QWidget;
    auto* column = new QVBoxLayout(contents);
    column->addLayout(grid);
    column->addWidget(uniformEdit);
    column->addLayout(buttons);
    column->addStretch();
    return contents;
}

std::vector<VNode*> VTransformationProperties::nodeVector() const
{
    return std::vector<VNode*>(nodes.begin(), nodes.end());
}

// The fields describe one node, so with several selected, node is null and the fields and slider
// are disabled while the buttons still work on the whole list. An empty list disables the page.
void VTransformationProperties::setNodes(const QList<VNode*>& list)
{
    nodes = list;
    // One node with geometry is enough for the move tool. Null entries are skipped.
    moveButton->setEnabled(std::any_of(nodes.begin(), nodes.end(),
                                       [](const VNode* each) { return each && hasGeometryBelow(each); }));
    node = nodes.size() == 1 ? nodes.front() : nullptr;
    setEnabled(!nodes.isEmpty());
    for (VDoubleSpinBox* each : fields)
        each->setEnabled(node != nullptr);
    uniformEdit->setEnabled(node != nullptr);
    if (node)
        showNode(node);
}

void VTransformationProperties::showNode(VNode* shown)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene || !shown)
        return;
    uniform = 1.0f;
    Components read;
    // The call takes scale, rotation, translation, the reverse of the field order, hence the
    // offsets 6, 3 and 0.
    scene->node_transform_components(shown, read.values + 6, read.values + 3, read.values, read.uniform);
    uniform = read.uniform;
    // Filling the fields is no edit: their signals stay away from the slots.
    for (int i = 0; i < 9; ++i) {
        const QSignalBlocker blocker(fields[i]);
        fields[i]->setValue(read.values[i]);
        shownFieldValues[i] = fields[i]->value();
    }
    uniformEdit->updateValue();
    // Keeps the values as read, not as rounded by the fields, so that undo and untouched fields
    // retain full precision.
    before = read;
}

// Writing a transform can bring this signal back while applyTransformation() is still running. The
// applying flag stops the fields from being refilled in the middle of that edit.
void VTransformationProperties::transformationUpdated(VNode* changed)
{
    if (changed && changed == node && !applying)
        showNode(node);
}

// The new number is not needed, because edit() collects all the fields itself; only the kind of
// undo step differs between these slots.
void VTransformationProperties::translationChanged(double)
{
    edit(UndoTranslate);
}

void VTransformationProperties::rotationChanged(double)
{
    edit(UndoRotate);
}

void VTransformationProperties::scaleChanged(double)
{
    edit(UndoScale);
}

// Shares its undo kind with the three scale fields, so uniform and per-axis scaling on one node
// count as the same kind of edit.
void VTransformationProperties::valueChanged()
{
    edit(UndoScale);
}

// The undo element must be filled before applyTransformation(), which replaces the old state in
// before with the new one.
void VTransformationProperties::edit(int undoType)
{
    if (!node)
        return;
    // Keyed by the node: a run of edits of one kind on this node is one step back to where the
    // run began (a joined edit writes into the undo manager's scratch element).
    if (VUndo* undo = context->undo()) {
        VUndo_elem* element = undo->push(undoType, -1, node);
        element->node = node;
        std::copy(before.values, before.values + 3, element->translation);
        std::copy(before.values + 3, before.values + 6, element->rotation);
        std::copy(before.values + 6, before.values + 9, element->scale);
        element->uniformScale = before.uniform;
    }
    applyTransformation();
}

VTransformationProperties::Components VTransformationProperties::fieldComponents() const
{
    Components now;
    for (int i = 0; i < 9; ++i) {
        // A field that still shows what it was given counts as untouched, and its exact value is
        // used. If X is 1.23456 and shows as 1.23, editing Y writes X back as 1.23456; taking the
        // shown number would shift the node a little with every edit.
        const double shown = fields[i]->value();
        now.values[i] = shown == shownFieldValues[i] ? before.values[i] : shown;
    }
    now.uniform = uniform;
    return now;
}

void VTransformationProperties::applyTransformation()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene || !node)
        return;
    const Components written = fieldComponents();
    // Raised only around the scene call, so that later changes from elsewhere are shown again.
    applying = true;
    scene->set_node_transform_components(node, written.values + 6, written.values + 3, written.values,
                                         written.uniform);
    applying = false;
    // The written state is where the next edit starts. The shown values are renewed with it, so
    // the field just edited counts as untouched next time.
    before = written;
    for (int i = 0; i < 9; ++i)
        shownFieldValues[i] = fields[i]->value();
}

void VTransformationProperties::moveTool()
{
    // The move tool is not started while realtime rendering is paused.
    if (context->realtimePaused())
        return;
    if (VMoveTool* tool = context->moveTool())
        tool->moveSelection();
}

void VTransformationProperties::snapToGround()
{
    // The two flags choose the placement: the first for the ground, the second for the centre,
    // which center() uses. Both act on the whole selection.
    if (tvkScene_manager* scene = context->sceneManager())
        scene->place_nodes(nodeVector(), true, false);
}

void VTransformationProperties::center()
{
    if (tvkScene_manager* scene = context->sceneManager())
        scene->place_nodes(nodeVector(), false, true);
}

void VTransformationProperties::reset()
{
    if (tvkScene_manager* scene = context->sceneManager())
        scene->reset_transforms(nodeVector());
}
