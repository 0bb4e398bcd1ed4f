/*
 * Keeps the region in two units: the values behind the edit fields are realtime-view pixels, the
 * record's corners are output pixels. readRecord converts to view pixels at construction,
 * writeRecord converts back after a change. Edits, the check box and a new realtime size end in
 * valuesUpdated, which tells the view and then stores. A region coming from the view goes through
 * setRegion, which stores it without telling the view again.
 */
#include "VRenderRegionTab.h"

#include "VContext.h"
#include "VIntegerEdit.h"
#include "VRenderContext.h"
#include "VRenderRecord.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace
{

constexpr int kFieldMaximum = 1000000;

// Rounded to the nearest integer, halves away from zero.
int nearest(float value)
{
    return int(std::lround(value));
}

} // namespace

VRenderRegionTab::VRenderRegionTab(VContext* context, QWidget* parent) : QWidget(parent), context(context)
{
    // Read before the fields are built, since they are created on the addresses of these values.
    readRecord();
    const bool on = record() && record()->region_rendering;
    group = new QGroupBox(tr("Region position:"), this);
    group->setEnabled(on);
    auto* grid = new QGridLayout;
    const char* labels[4] = {"Left:", "Top:", "Width:", "Height:"};
    for (int i = 0; i < 4; ++i) {
        // Left and top may be 0, width and height start at 16.
        fields[i] = new VIntegerEdit(group, i < Width ? 0 : 16, kFieldMaximum, &values[i]);
        auto* label = new QLabel(tr(labels[i]), group);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Two pairs to a row: index 3 lands in row 1, label in column 2 and field in column 3.
        grid->addWidget(label, i / 2, (i % 2) * 2);
        grid->addWidget(fields[i], i / 2, (i % 2) * 2 + 1);
        connect(fields[i], &VIntegerEdit::valueUpdated, this, &VRenderRegionTab::valuesUpdated);
    }
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(grid);
    groupLayout->addStretch();

    regionCheck = new QCheckBox(tr("Region render"), this);
    regionCheck->setMinimumHeight(25);
    regionCheck->setChecked(on);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(regionCheck);
    layout->addWidget(group);
    layout->addStretch();

    // clicked comes only from the user, so setChecked in the other methods does not write the
    // record.
    connect(regionCheck, &QCheckBox::clicked, this, &VRenderRegionTab::enableRegionRendering);
    if (VRenderContext* render = context ? context->renderContext() : nullptr) {
        connect(render, &VRenderContext::realtimeRegionChanged, this,
                &VRenderRegionTab::realtimeRegionRendering);
        connect(render, &VRenderContext::realtimeResolutionChanged, this,
                &VRenderRegionTab::resolutionUpdated);
    }
}

const VRender_parm* VRenderRegionTab::record() const
{
    return context && context->renderContext() ? context->renderContext()->renderOutput() : nullptr;
}

QRect VRenderRegionTab::viewRect() const
{
    // The inclusive corner needs the minus one: left 10 and width 100 end at 109.
    return QRect(QPoint(values[Left], values[Top]),
                 QPoint(values[Left] + values[Width] - 1, values[Top] + values[Height] - 1));
}

void VRenderRegionTab::readRecord()
{
    const VRender_parm* parm = record();
    VRenderContext* render = context ? context->renderContext() : nullptr;
    if (!parm || !render || render->realtimeWidth() <= 0 || render->realtimeHeight() <= 0)
        return;
    // Output width 1920 over realtime width 960 gives a scale of 2, so a stored left edge of 200
    // shows as 100.
    const float sx = float(parm->width) / float(render->realtimeWidth());
    const float sy = float(parm->height) / float(render->realtimeHeight());
    if (sx <= 0.0f || sy <= 0.0f)
        return;
    values[Left] = nearest(float(parm->region_sx) / sx);
    values[Top] = nearest(float(parm->region_sy) / sy);
    // The absolute value keeps the size positive when the stored corners are in reverse order.
    values[Width] = nearest(float(std::abs(parm->region_ex - parm->region_sx)) / sx);
    values[Height] = nearest(float(std::abs(parm->region_ey - parm->region_sy)) / sy);
}

void VRenderRegionTab::writeRecord()
{
    const VRender_parm* parm = record();
    VRenderContext* render = context ? context->renderContext() : nullptr;
    // Without a realtime size there is no scale: the record keeps its region.
    if (!parm || !render || render->realtimeWidth() <= 0 || render->realtimeHeight() <= 0)
        return;
    const float sx = float(parm->width) / float(render->realtimeWidth());
    const float sy = float(parm->height) / float(render->realtimeHeight());
    setRenderSetting(context, &VRender_parm::region_sx, nearest(float(values[Left]) * sx));
    setRenderSetting(context, &VRender_parm::region_sy, nearest(float(values[Top]) * sy));
    // The far edge is rounded once from the sum. At scale 1.5, left 1 and width 1 give edges 2 and
    // 3; rounding left and width separately would give 2 and 4.
    setRenderSetting(context, &VRender_parm::region_ex, nearest(float(values[Left] + values[Width]) * sx));
    setRenderSetting(context, &VRender_parm::region_ey, nearest(float(values[Top] + values[Height]) * sy));
}

void VRenderRegionTab::clampToView()
{
    VRenderContext* render = context ? context->renderContext() : nullptr;
    // Left and top are corrected first because the size limits depend on them: in a view 800 wide,
    // left 700 cuts width 200 to 100.
    values[Left] = std::max(values[Left], 0);
    values[Top] = std::max(values[Top], 0);
    if (!render || render->realtimeWidth() <= 0 || render->realtimeHeight() <= 0)
        return;
    values[Width] = std::min(values[Width], render->realtimeWidth() - values[Left]);
    values[Height] = std::min(values[Height], render->realtimeHeight() - values[Top]);
}

void VRenderRegionTab::redisplay()
{
    for (VIntegerEdit* edit : fields)
        edit->updateValue();
}

void VRenderRegionTab::valuesUpdated()
{
    const bool on = record() && record()->region_rendering;
    group->setEnabled(on);
    regionCheck->setChecked(on);
    // The page stack is hidden with the dialog: the view then shows no region.
    const QWidget* stack = parentWidget() ? parentWidget() : this;
    // The view gets the region even when it is to be hidden, with the flag deciding.
    if (VRenderContext* render = context ? context->renderContext() : nullptr)
        render->emitRegionRendering(on && stack->isVisible(), viewRect());
    writeRecord();
}

void VRenderRegionTab::enableRegionRendering(bool val)
{
    // Written first, because valuesUpdated reads the state back from the record. Without a render
    // context the box therefore returns to off.
    setRenderSetting(context, &VRender_parm::region_rendering, val);
    group->setEnabled(val);
    clampToView();
    redisplay();
    valuesUpdated();
}

// The region keeps its view pixels, as far as they fit, and the record is rewritten with the new
// scale.
void VRenderRegionTab::resolutionUpdated()
{
    clampToView();
    redisplay();
    valuesUpdated();
}

void VRenderRegionTab::realtimeRegionRendering(const QRect& rect)
{
    setRegion(rect.x(), rect.y(), rect.width(), rect.height());
}

void VRenderRegionTab::setRegion(int left, int top, int width, int height)
{
    // Taken as given, without clamping.
    values[Left] = left;
    values[Top] = top;
    values[Width] = width;
    values[Height] = height;
    writeRecord();
    redisplay();
}

void VRenderRegionTab::showRegion(bool shown)
{
    if (VRenderContext* render = context ? context->renderContext() : nullptr)
        render->emitRegionRendering(shown, viewRect());
}

void VRenderRegionTab::syncRegionCheckBox()
{
    const bool on = record() && record()->region_rendering;
    regionCheck->setChecked(on);
    group->setEnabled(on);
}
