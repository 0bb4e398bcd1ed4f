/*
 * Lets the user pick an animation kind with radio buttons and plays a flip-book of small pictures
 * for it. A click stores the kind in the shared wizard data, enables the next button and loads
 * that kind's frames, and a repeating timer then shows one frame per tick. The position and
 * direction live in function statics handed out by reference, so a tick changes them in place for
 * every instance.
 */
#include "VAnimationTypeWidget.h"

#include "VAnimationWizard.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// Resource folder and file stem of each kind's preview frames.
const char* const kPreviewStems[VAnimationWizardData::kKindCount] = {
    "turntable/turntable", "translate/translate", "rotate/rotate",           "fade/fade",
    "orbit/orbit",         "zoom/zoom",           "inclination/inclination", "cam_translate/cam_translate"};

QPixmap emptyFrame()
{
    // A new pixmap's pixels are undefined until filled. Its fixed size also gives the preview
    // label its place in the layout before a kind is chosen.
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

VAnimationTypeWidget::VAnimationTypeWidget(VAnimationWizardData* data, QWidget* parent)
    : QWidget(parent), data(data), buttons(new QButtonGroup(this)), timer(new QTimer(this)),
      preview(new QLabel)
{
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("Choose which type of animation you want to add to your project"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    const QString groups[2] = {tr("Model/part animation:"), tr("Camera animation:")};
    for (int group = 0; group < 2; ++group) {
        layout->addSpacing(10);
        layout->addWidget(new QLabel(groups[group]));
        layout->addSpacing(3);
        // Group 0 covers kinds 0 to 3 and group 1 kinds 4 to 7, matching kFirstCameraKind. The
        // kind doubles as the button id, so buttonClicked() receives it directly.
        for (int kind = group * 4; kind < group * 4 + 4; ++kind) {
            auto* button = new QRadioButton(QCoreApplication::translate(
                "VAnimationWizard", VAnimationWizardData::kindInfo(kind)->caption));
            buttons->addButton(button, kind);
            layout->addWidget(button);
        }
    }
    preview->setPixmap(emptyFrame());
    layout->addWidget(preview, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(buttons, &QButtonGroup::idClicked, this, &VAnimationTypeWidget::buttonClicked);
    connect(timer, &QTimer::timeout, this, &VAnimationTypeWidget::animationPreview);
}

VAnimationTypeWidget::~VAnimationTypeWidget()
{
    timer->stop();
}

int& VAnimationTypeWidget::previewIndex()
{
    static int index = 0;
    return index;
}

bool& VAnimationTypeWidget::previewForward()
{
    static bool forward = true;
    return forward;
}

QString VAnimationTypeWidget::frameName(VAnimationKind kind, int frame)
{
    if (kind < 0 || kind >= VAnimationWizardData::kKindCount)
        return QString();
    // Frame numbers are padded to five digits: kind 1, frame 7 gives
    // ":/ui/wizard/translate/translate_00007.png".
    return QStringLiteral(":/ui/wizard/%1_%2.png")
        .arg(QLatin1String(kPreviewStems[kind]))
        .arg(frame, 5, 10, QLatin1Char('0'));
}

void VAnimationTypeWidget::advancePreview(VAnimationKind kind, int frameCount, int& index, bool& forward)
{
    if (kind == 0 || kind == 4) {
        forward = true;
        if (++index >= frameCount)
            index = 0;
        return;
    }
    // Stepping past an end clamps and turns round: with 20 frames, 19 forward becomes 20, is set
    // back to 19 and flips the direction, so the next step gives 18.
    index += forward ? 1 : -1;
    if (index < 0) {
        index = 0;
        forward = true;
    } else if (index >= frameCount) {
        index = frameCount - 1;
        forward = false;
    }
}

void VAnimationTypeWidget::buttonClicked(int id)
{
    if (!data || !data->wizard)
        return;
    // Another group of kinds animates another kind of node: the choice made for the old one goes.
    if (VAnimationWizardData::isCameraKind(id) != VAnimationWizardData::isCameraKind(data->kind))
        data->target = nullptr;
    // Stored only after the comparison above, which needs the old kind: going from 1 to 3 keeps
    // the target, from 3 to 4 drops it.
    data->kind = id;
    data->wizard->setNextEnabled(true);
    loadPreviewFrames();
}

// Pictures that fail to load are skipped, so the list may be shorter than kPreviewFrames or empty.
void VAnimationTypeWidget::loadPreviewFrames()
{
    frames.clear();
    for (int frame = 0; frame < kPreviewFrames; ++frame) {
        QPixmap pixmap(frameName(data->kind, frame));
        if (!pixmap.isNull())
            frames.append(pixmap);
    }
    timer->start(kPreviewIntervalMs);
}

void VAnimationTypeWidget::animationPreview()
{
    if (frames.isEmpty()) {
        preview->setPixmap(emptyFrame());
        return;
    }
    int& index = previewIndex();
    // Another kind may have fewer frames than the position reached.
    if (index < 0 || index >= frames.size())
        index = 0;
    preview->setPixmap(frames.at(index));
    advancePreview(data->kind, int(frames.size()), index, previewForward());
}

void VAnimationTypeWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!data || !data->wizard)
        return;
    data->wizard->setBackVisible(false);
    // The stored kind starts at 0, which is also a real kind, so only the checked button tells
    // whether a choice was made.
    data->wizard->setNextEnabled(buttons->checkedButton() != nullptr);
    data->wizard->setHeading(tr("Animation Type"));
}
