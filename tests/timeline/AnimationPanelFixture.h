// The animation properties panel and the animation wizard over a fixture scene with the real
// scene manager, undo and timeline context, and the engine's own animation installers: a model
// "Body" with animations of every kind and a part "Lid", three linked translations, cameras
// "Cam" and "Cam 2" with camera animations. The render API applies parameter records to the
// engine at once and keeps every record freed through it, so a test can check that each record
// goes exactly once.
#pragma once
#include "SceneModelTestSupport.h"

#include "VAnimationProperties.h"
#include "VDoubleSliderEdit.h"
#include "VEaseChooser.h"

#include "render_api/tvkShader_edit.h"
#include "scene/tvk_animation.h"
#include "base/tvk_types.h"

#include <QApplication>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>

// Deletes, at the end, the copies that the code under test made and released through it.
class PanelApi : public SceneModelApi
{
  public:
    using SceneModelApi::SceneModelApi;
    ~PanelApi() override
    {
        std::set<tvkInstaller_edit*> copies(freedEdits.begin(), freedEdits.end());
        for (tvkInstaller_edit* edit : madeEdits)
            copies.erase(edit);
        for (tvkInstaller_edit* edit : copies)
            delete edit;
    }
    int timesFreed(tvkInstaller_edit* edit) const
    {
        return int(std::count(freedEdits.begin(), freedEdits.end(), edit));
    }
};

class AnimationPanelTest : public SceneModelTest
{
  protected:
    static constexpr int kLinkGroup = 7;

    AnimationPanelTest() : panelApi(fixture)
    {
        context->setRealtimeApi(&panelApi);
        manager.set_render_api(&panelApi);
    }
    ~AnimationPanelTest() override
    {
        panel.reset();
        // Undo elements hold record copies, released through the API while it is still there.
        undo.clear();
        context->setRealtimeApi(&api);
    }

    void buildScene()
    {
        fixture.group("Body", tvkGROUP_KEEP_ROW);
        fixture.animation("turntable", "Spin");
        fixture.animation("rotation", "Tilt");
        fixture.animation("translation", "Slide");
        fixture.animation("fade", "Fade");
        fixture.animation("material_color", "Tint");
        fixture.animation("camera_switch_event", "Switch");
        fixture.animation("vr_object", "Frames");
        fixture.animation("translation", "Glide A", kLinkGroup);
        fixture.animation("translation", "Glide B", kLinkGroup);
        fixture.animation("translation", "Glide C", kLinkGroup);
        fixture.instance("Lid", "Paint");
        fixture.end();
        fixture.camera("Cam");
        fixture.camera("Cam 2");
        rebuild();
        VNode* cam = manager.find_camera_node("Cam");
        cam->addAnimation("orbit", "Around", false, false);
        cam->addAnimation("dolly", "Push", false, false);
        cam->addAnimation("inclination", "Nod", false, false);
        panel = std::make_unique<VAnimationProperties>(context);
        panel->resize(320, 900);
        panel->show();
    }

    VNode_animation* anim(const char* name)
    {
        if (VNode* found = rebuilt()->findByName(name))
            return VNode_animation::from(found);
        for (VNode* camera : manager.camera_nodes())
            if (VNode* found = camera->findByName(name))
                return VNode_animation::from(found);
        return nullptr;
    }
    void show(const char* name) { panel->setAnimationNode(anim(name)); }
    // Moves the slider of a slider edit through the positions, as a drag does.
    static void dragSlider(QWidget* edit, std::initializer_list<int> positions)
    {
        QSlider* slider = edit->findChild<QSlider*>();
        ASSERT_NE(slider, nullptr);
        for (int position : positions)
            slider->setValue(position);
    }

    // The engine's own value of a parameter.
    template <typename T> static T engineValue(VNode* node, const char* parameter)
    {
        tvkAnimation* animation = node->engineAnimation();
        T value{};
        std::memcpy(&value, animation->value(animation->parameter_index(parameter)), sizeof value);
        return value;
    }
    static void setEngineFloat(VNode* node, const char* parameter, float value)
    {
        node->engineAnimation()->set_parameter(parameter, tvkFLOAT, &value);
    }
    static void setEngineInt(VNode* node, const char* parameter, int value)
    {
        const int32_t stored = value;
        node->engineAnimation()->set_parameter(parameter, tvkINT, &stored);
    }

    PanelApi panelApi;
    std::unique_ptr<VAnimationProperties> panel;
};
