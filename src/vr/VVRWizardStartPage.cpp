/*
 * Offers the kinds of output as radio buttons and plays a looping preview for the chosen one. The
 * table kKinds supplies both the button texts and the frame grid and angles that a click writes
 * into the wizard's settings. A click goes through buttonClicked() and then selectType(), while
 * showEvent() calls selectType() alone, so returning to the page keeps values refined elsewhere.
 * One timer drives the previews, and the group's checked button decides which label gets the next
 * frame.
 */
#include "VVRWizardStartPage.h"

#include "VContext.h"
#include "VTimelineContext.h"
#include "VVRSettings.h"
#include "VVRWizard.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace
{

// One row per button, found at id - 1. The text is only marked for translation here and is
// translated when the buttons are built.
struct Kind {
    const char* text;
    int hFrames, vFrames;
    float uBegin, uEnd, vBegin, vEnd;
};

// Ids 1 to 6; the animation kind takes its frames from the animation page.
const std::array<Kind, 6> kKinds{{
    {QT_TRANSLATE_NOOP("VVRWizardStartPage", "Turntable"), 18, 1, -180.0f, 180.0f, 0.0f, 0.0f},
    {QT_TRANSLATE_NOOP("VVRWizardStartPage", "Spherical"), 18, 9, -180.0f, 180.0f, -80.0f, 80.0f},
    {QT_TRANSLATE_NOOP("VVRWizardStartPage", "Hemispherical"), 18, 5, -180.0f, 180.0f, 0.0f, 80.0f},
    {QT_TRANSLATE_NOOP("VVRWizardStartPage", "Tumble"), 18, 9, -180.0f, 180.0f, 0.0f, 360.0f},
    {QT_TRANSLATE_NOOP("VVRWizardStartPage", "Custom"), 18, 9, -180.0f, 180.0f, -80.0f, 80.0f},
    {QT_TRANSLATE_NOOP("VVRWizardStartPage", "Animation"), 0, 0, 0, 0, 0, 0},
}};

// Kind must be 1 to 5, as the folder table is indexed by kind - 2. Kind 1, frame 7 ends in
// turntable_00007.png; kind 3, frame 7 lies in the hemi folder as "Wizard Cube.7.png".
QString previewPath(int kind, int frame)
{
    if (kind == 1)
        return QStringLiteral(":/ui/wizard/turntable/turntable_%1.png").arg(frame, 5, 10, QLatin1Char('0'));
    static const char* const folders[] = {"full", "hemi", "tumble", "custom"};
    return QStringLiteral(":/ui/vr/%1/Wizard Cube.%2.png").arg(QLatin1String(folders[kind - 2])).arg(frame);
}

} // namespace

VVRWizardStartPage::VVRWizardStartPage(VVRWizard* wizard)
    : QWidget(nullptr), wizard(wizard), typeGroup(new QButtonGroup(this)), frameTimer(new QTimer(this))
{
    auto* question = new QLabel(tr("Which type of VistrelVR do you want to create?"), this);
    question->setWordWrap(true);
    // All 5 x 20 pictures are loaded up front, so the timer only has to swap pixmaps.
    for (int kind = 1; kind <= kPreviewKinds; ++kind) {
        QList<QPixmap> frames;
        for (int frame = 0; frame < kPreviewFrames; ++frame)
            frames << QPixmap(previewPath(kind, frame));
        previewFrames << frames;
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addSpacing(20);
    for (int id = 1; id <= int(kKinds.size()); ++id) {
        auto* button = new QRadioButton(tr(kKinds[id - 1].text), this);
        typeGroup->addButton(button, id);
        layout->addWidget(button);
    }
    for (int kind = 1; kind <= kPreviewKinds; ++kind) {
        auto* label = new QLabel(this);
        label->hide();
        previewLabels << label;
        layout->addWidget(label, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    // idClicked reports user clicks only, so the setChecked() calls in showEvent() do not
    // overwrite the settings.
    connect(typeGroup, &QButtonGroup::idClicked, this, &VVRWizardStartPage::buttonClicked);
    connect(frameTimer, &QTimer::timeout, this, &VVRWizardStartPage::showNextAnimationFrame);
}

QAbstractButton* VVRWizardStartPage::typeButton(int id) const
{
    return typeGroup->button(id);
}

// Returns null for a kind without a preview: the animation kind 6 asks for index 5 of a list of
// five.
QLabel* VVRWizardStartPage::previewLabel(int kind) const
{
    return previewLabels.value(kind - 1);
}

const QPixmap& VVRWizardStartPage::previewFrame(int kind, int frame) const
{
    return previewFrames.at(kind - 1).at(frame);
}

// Brings the buttons in line with the stored type and with whether the timeline has any duration.
// A stored animation type that is no longer available is treated as no type for this showing, but
// stays in the settings.
void VVRWizardStartPage::showEvent(QShowEvent* event)
{
    wizard->setHeading(tr("Pick VistrelVR Mode"));
    VVRSettings& vr = wizard->settings();
    int type = vr.vrType;
    VTimelineContext* timeline = wizard->applicationContext()->timeline();
    QAbstractButton* animation = typeGroup->button(VVRSettings::Animation);
    const bool animated = timeline && timeline->duration() > 0.0f;
    animation->setEnabled(animated);
    animation->setToolTip(animated ? QString() : tr("Create an animation to use this option."));
    if (type == VVRSettings::Animation) {
        if (animated) {
            animation->setChecked(true);
        } else {
            // Forces selectType() below, which hides the old preview.
            needsSelect = true;
            type = VVRSettings::NoType;
        }
    } else if (type >= VVRSettings::Turntable && type <= VVRSettings::Custom) {
        typeGroup->button(type)->setChecked(true);
    }
    if (type == VVRSettings::NoType && typeGroup->checkedButton() == animation && !animated) {
        // A kind that is no longer offered stays unchecked.
        typeGroup->setExclusive(false);
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted around this call.
        animation->setChecked(false);
        typeGroup->setExclusive(true);
    }
    if (needsSelect) {
        selectType(type);
        needsSelect = false;
    }
    // Needed on every showing, since selectType() is skipped on most returns to the page.
    wizard->setNextEnabled(type != VVRSettings::NoType);
    QWidget::showEvent(event);
}

// Clicking a kind, even the one already chosen, resets the grid and angles to its defaults. The
// animation kind leaves them untouched.
void VVRWizardStartPage::buttonClicked(int id)
{
    if (id >= VVRSettings::Turntable && id <= VVRSettings::Custom) {
        const Kind& kind = kKinds[id - 1];
        VVRSettings& vr = wizard->settings();
        vr.hFrames = kind.hFrames;
        vr.vFrames = kind.vFrames;
        vr.uAngleBegin = kind.uBegin;
        vr.uAngleEnd = kind.uEnd;
        vr.vAngleBegin = kind.vBegin;
        vr.vAngleEnd = kind.vEnd;
    }
    selectType(id);
}

void VVRWizardStartPage::selectType(int kind)
{
    for (QLabel* label : previewLabels)
        label->hide();
    // No type hides the previews and blocks Next without touching the stored type.
    if (kind == VVRSettings::NoType) {
        wizard->setNextEnabled(false);
        return;
    }
    if (QLabel* label = previewLabel(kind))
        label->show();
    frameIndex = 0;
    // A step every 100 ms makes the 20 frames loop in two seconds.
    frameTimer->start(100);
    wizard->settings().vrType = kind;
    wizard->setNextEnabled(true);
}

// With no button or the animation button checked, only the index advances.
void VVRWizardStartPage::showNextAnimationFrame()
{
    const int checked = typeGroup->checkedId();
    if (checked >= 1 && checked <= kPreviewKinds)
        previewLabel(checked)->setPixmap(previewFrame(checked, frameIndex));
    frameIndex = (frameIndex + 1) % kPreviewFrames;
}
