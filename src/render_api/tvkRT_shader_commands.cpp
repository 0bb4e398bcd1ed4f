// Shader commands of the command processor: the environment, backplate, ground and
// background settings of the active camera's realtime camera shader.
#include <algorithm>
#include <cstring>
#include <memory>

#include "defs/tvk_options.h"
#include "math/tvk_matrix.h"
#include "render_api/tvkRT_camera_shader.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_command_run.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_opt.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_scene.h"
#include "shading/tvk_camera_shader_codes.h"

// Each case works the same way: it puts the command's value into the context where one is kept,
// hands it to the camera shader through tvkRT_shader_info, and marks the dearer follow-up work in
// run's plan_ flags. None of that planned work is done here. With no shader the method returns
// before the switch, so the context fields stay unchanged as well.
void tvkRT_context::run_shader_command(Run& run, tvkRT_command* command)
{
    tvkShader* shader = run.shader;
    tvkRay* ray = run.ray;
    const int code = command->code;
    if (!shader) {
        // Without a realtime camera shader the command only releases its argument.
        if (code == RTC_SET_BACKPLATE || code == RTC_SET_ENVIRONMENT)
            tvk_free(command->string());
        return;
    }
    switch (code) {
    case RTC_SET_BACKPLATE:
        // A later backplate in the same run replaces an earlier one.
        tvk_free(run.backplate_path);
        // The text now belongs to run, which is why this case does not free it. The shader is not
        // told here; the path only waits with plan_backplate.
        run.backplate_path = command->string();
        run.plan_backplate = true;
        // Set by hand because this case leaves run.restart alone, so the test after the switch
        // cannot be relied on to set it.
        run.plan_scene_update = true;
        // A following RTC_BACKPLATE_VISIBLE with value 1 therefore finds no change and does
        // nothing.
        backplate_visible = 1;
        break;
    case RTC_RELOAD_BACKPLATE:
        tvkRT_shader_info(ray, shader, tvkCamera_code::RELOAD_BACKPLATE, nullptr);
        run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_BACKPLATE_VISIBLE: {
        const uint8_t value = command->byte_value(0);
        // Only a real change reaches the shader, so repeating the same value does not restart the
        // picture.
        if (value != backplate_visible) {
            backplate_visible = value;
            tvkRT_shader_info(ray, shader, tvkCamera_code::BACKPLATE_VISIBLE, &backplate_visible);
            run.restart = true;
        }
        break;
    }
    case RTC_ADJUST_BACKPLATE: {
        // Both values live only in these locals; the context keeps no copy of them.
        float gamma = command->float_value(0), brightness = command->float_value(4);
        tvkRT_shader_info(ray, shader, tvkCamera_code::BACKPLATE_GAMMA, &gamma);
        tvkRT_shader_info(ray, shader, tvkCamera_code::BACKPLATE_BRIGHTNESS, &brightness);
        run.restart = true;
        break;
    }
    case RTC_SET_ENVIRONMENT: {
        // The lock is taken before the shader is called, and no case in this method releases it.
        take_scene_lock(run);
        // Owned here: freed however the shader call ends.
        const std::unique_ptr<char, void (*)(void*)> owned(command->string(), tvk_free);
        char* path = owned.get();
        tvkRT_shader_info(ray, shader, tvkCamera_code::LOAD_ENVIRONMENT, path);
        // The name is asked of the shader rather than taken from path. If the query fails or gives
        // null, environment_image keeps its former value.
        char* name = nullptr;
        if (tvkRT_shader_info(ray, shader, tvkCamera_code::ENVIRONMENT_NAME, &name) && name)
            environment_image = name;
        run.plan_shader_reset = run.plan_illumination = true;
        run.restart = true;
        break;
    }
    case RTC_ENVIRONMENT_TRANSFORM_FAST:
    case RTC_ENVIRONMENT_TRANSFORM: {
        take_scene_lock(run);
        tvkMatrix stored, given, product;
        std::memcpy(stored.m, environment_orientation, sizeof stored.m);
        std::memcpy(given.m, command->matrix(0), sizeof given.m);
        // The stored orientation is the left factor, and swapping the two would give a different
        // rotation. The fast command shows the product without storing it, so fast commands do not
        // add up. With 10 degrees stored about one axis, fast turns of 5 and then 8 show 15 and
        // then 18; a full command of 8 then stores 18.
        product = stored * given;
        if (code == RTC_ENVIRONMENT_TRANSFORM) {
            std::memcpy(environment_orientation, product.m, sizeof environment_orientation);
            tvkRT_shader_info(ray, shader, tvkCamera_code::ORIENTATION, environment_orientation);
            run.plan_shader_reset = run.plan_illumination = true;
        } else {
            tvkRT_shader_info(ray, shader, tvkCamera_code::ORIENTATION_PREVIEW, product.m);
        }
        run.restart = true;
        break;
    }
    case RTC_ENVIRONMENT_BRIGHTNESS:
        take_scene_lock(run);
        // The argument is read at 4, whereas the gamma, shadow quality and ground size cases read
        // theirs at 0.
        environment_brightness = command->float_value(4);
        tvkRT_shader_info(ray, shader, tvkCamera_code::ENVIRONMENT_BRIGHTNESS, &environment_brightness);
        run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_ENVIRONMENT_SIZE: {
        take_scene_lock(run);
        // The shader gets eight floats with the size in entry 6 and zeros elsewhere. The size
        // comes from the context, so it must be set there before this command runs.
        float block[8] = {};
        block[6] = environment_size;
        tvkRT_shader_info(ray, shader, tvkCamera_code::ENVIRONMENT_SIZE, block);
        run.restart = true;
        break;
    }
    case RTC_ENVIRONMENT_GAMMA:
        take_scene_lock(run);
        // The gamma is only noted, so the last one in a run wins. This case neither calls the
        // shader nor asks for a restart.
        run.plan_gamma = true;
        run.gamma = command->float_value(0);
        break;
    case RTC_ENVIRONMENT_VISIBLE: {
        environment_visible = command->byte_value(0);
        int visible = environment_visible;
        tvkRT_shader_info(ray, shader, tvkCamera_code::ENVIRONMENT_VISIBLE, &visible);
        run.restart = true;
        break;
    }
    case RTC_ENVIRONMENT_HEIGHT:
        // The command's own argument is not read; the height must already be in the context. The
        // flag, ground shadow, flatten, reflection, sharp shadow and colour cases work the same
        // way.
        tvkRT_shader_info(ray, shader, tvkCamera_code::ENVIRONMENT_HEIGHT, &environment_height);
        run.restart = true;
        break;
    case RTC_FLAG_80000: {
        int value = flag_80000;
        tvkRT_shader_info(ray, shader, tvkCamera_code::FLAG_80000, &value);
        run.restart = true;
        break;
    }
    case RTC_RELOAD_ENVIRONMENT:
        take_scene_lock(run);
        tvkRT_shader_info(ray, shader, tvkCamera_code::RELOAD_ENVIRONMENT, nullptr);
        run.plan_shader_reset = run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_ENVIRONMENT_LIGHTING:
        // There is no shader call here: the lighting change consists wholly of planned work.
        run.plan_env_lighting = run.plan_shader_reset = run.plan_illumination = true;
        run.restart = true;
        break;
    case RTC_SHADOW_QUALITY:
        // Values below 0.5 are raised to it: 0.2 becomes 0.5, while 3 stays 3.
        shadow_quality = std::max(command->float_value(0), 0.5f);
        tvkRT_shader_info(ray, shader, tvkCamera_code::SHADOW_QUALITY, &shadow_quality);
        run.restart = true;
        break;
    case RTC_GROUND_SHADOWS:
        tvkRT_shader_info(ray, shader, tvkCamera_code::GROUND_SHADOWS, &ground_shadows);
        run.plan_shader_reset = true;
        run.restart = true;
        break;
    case RTC_FLATTEN_GROUND:
        tvkRT_shader_info(ray, shader, tvkCamera_code::FLATTEN_GROUND, &flatten_ground);
        run.restart = true;
        break;
    case RTC_GROUND_REFLECTIONS:
        tvkRT_shader_info(ray, shader, tvkCamera_code::GROUND_REFLECTIONS, &ground_reflections);
        run.restart = true;
        break;
    case RTC_GROUND_SIZE:
        ground_size = command->float_value(0);
        tvkRT_shader_info(ray, shader, tvkCamera_code::GROUND_SIZE, &ground_size);
        run.plan_shader_reset = true;
        run.restart = true;
        break;
    case RTC_SHARP_SHADOWS: {
        int value = sharp_shadows;
        tvkRT_shader_info(ray, shader, tvkCamera_code::SHARP_SHADOWS, &value);
        run.restart = true;
        break;
    }
    case RTC_SHADOW_COLOR:
        tvkRT_shader_info(ray, shader, tvkCamera_code::SHADOW_COLOR, shadow_color);
        run.plan_shader_reset = true;
        run.restart = true;
        break;
    case RTC_GROUND_ILLUMINATION: {
        take_scene_lock(run);
        const uint8_t value = command->byte_value(0);
        // The value is written to both the context's options and the scene's, so that the two
        // agree whichever is read later.
        m_options->ground_illumination = value;
        run.scene->options()->ground_illumination = value;
        // The shader call takes an address, so the byte is widened first; reading an int through a
        // pointer to the byte would run past it.
        int as_int = value;
        tvkRT_shader_info(ray, shader, tvkCamera_code::GROUND_ILLUMINATION, &as_int);
        run.restart = true;
        break;
    }
    case RTC_BACKGROUND_COLOR:
        tvkRT_shader_info(ray, shader, tvkCamera_code::BACKGROUND_COLOR, background_color);
        run.restart = true;
        break;
    default:
        break;
    }
    // This tests the flag and not the code, so a new case gets its scene update simply by setting
    // run.restart.
    if (run.restart) // the command changed what the shader shows
        run.plan_scene_update = true;
}
