/*
 * Builds one check box per row of a table that pairs a label with a flag of the render record. The
 * row index is also the button id, so a click finds its flag by id and writes it with
 * setRenderSetting(), and refresh() copies the flags back into the boxes by the same index.
 */
#include "VRenderPassesTab.h"

#include "VContext.h"
#include "VRenderContext.h"
#include "VRenderRecord.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace
{

struct PassEntry {
    const char* label;
    bool VRender_parm::*flag;
};

// In the order of the ids.
constexpr PassEntry kPasses[] = {{"Depth pass", &VRender_parm::pass_depth},
                                 {"Geometric normal pass", &VRender_parm::pass_normals},
                                 {"Clown pass", &VRender_parm::pass_clown},
                                 {"Render layers", &VRender_parm::pass_render_layers}};

// Null when the context or its render context is missing; refresh() then clears the boxes.
const VRender_parm* recordOf(VContext* context)
{
    return context && context->renderContext() ? context->renderContext()->renderOutput() : nullptr;
}

} // namespace

VRenderPassesTab::VRenderPassesTab(VContext* context, QWidget* parent) : QWidget(parent), context(context)
{
    passes = new QButtonGroup(this);
    // Button groups are exclusive by default, which would allow only one pass at a time.
    passes->setExclusive(false);
    auto* group = new QGroupBox(tr("Output"), this);
    auto* boxes = new QVBoxLayout(group);
    int id = 0;
    for (const PassEntry& entry : kPasses) {
        auto* box = new QCheckBox(tr(entry.label), group);
        // Ids count up from 0 in table order and must match the Pass enum, so a new row needs its
        // enum value at the same position.
        passes->addButton(box, id++);
        boxes->addWidget(box);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();
    // idClicked comes from user clicks, not from setChecked(), so refresh() never writes to the
    // record.
    connect(passes, &QButtonGroup::idClicked, this, &VRenderPassesTab::buttonClicked);
    refresh();
}

void VRenderPassesTab::refresh()
{
    const VRender_parm* record = recordOf(context);
    for (int id = 0; id < int(std::size(kPasses)); ++id)
        passes->button(id)->setChecked(record && record->*kPasses[id].flag);
}

QAbstractButton* VRenderPassesTab::passBox(int id) const
{
    return passes->button(id);
}

void VRenderPassesTab::buttonClicked(int id)
{
    QAbstractButton* box = passes->button(id);
    // The slot is public, so an id outside the table is dropped before it can index kPasses.
    if (!box || id < 0 || id >= int(std::size(kPasses)))
        return;
    setRenderSetting(context, kPasses[id].flag, box->isChecked());
}
