// What the animation wizard's pages share: the kind chosen, the node to animate and the
// animation made so far; and what each kind means (its engine installer, its default name
// and the count it is numbered from).
#pragma once
#include <cstdint>

class VAnimationWizard;
class VContext;
class VNode;
class VNode_animation;

using VAnimationKind = int32_t;

struct VAnimationKindInfo {
    const char* caption;
    const char* installer;
    const char* nameFormat;
    // The installer whose scene-wide count numbers the name.
    const char* countedInstaller;
};

struct VAnimationWizardData {
    static constexpr int kKindCount = 8;
    static constexpr int kFirstCameraKind = 4;
    // The kind's row, or null outside 0 to 7.
    static const VAnimationKindInfo* kindInfo(VAnimationKind kind);
    static bool isModelKind(VAnimationKind kind) { return kind >= 0 && kind < kFirstCameraKind; }
    static bool isCameraKind(VAnimationKind kind) { return kind >= kFirstCameraKind && kind < kKindCount; }

    VContext* context = nullptr;
    VAnimationKind kind = 0;
    VNode* target = nullptr;
    VNode_animation* animation = nullptr;
    VAnimationWizard* wizard = nullptr;
};
