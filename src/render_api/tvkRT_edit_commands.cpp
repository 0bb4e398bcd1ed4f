/*
 * Carries parameter edits through the command queue as bare pointers and later applies or deletes
 * them by command code. Applying leaves the edit alive, so a separate free command has to follow
 * the last apply to release it.
 */
#include "render_api/tvkRT_edit_commands.h"

#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkShader_edit.h"

tvkRT_command* tvkRT_edit_command(int code, tvkShader_edit* edit)
{
    tvkRT_command* command = tvkRT_context::new_command(code);
    command->put(0, edit);
    return command;
}

tvkRT_command* tvkRT_edit_command(int code, tvkInstaller_edit* edit)
{
    tvkRT_command* command = tvkRT_context::new_command(code);
    command->put(0, edit);
    return command;
}

// For any other code the result is false and lighting_changed is left untouched. Installer and
// free commands set it to false.
bool tvkRT_edit_run_command(tvkRay* ray, tvkRT_command* command, bool* lighting_changed)
{
    bool lighting = false;
    switch (command->code) {
    case RTC_APPLY_INSTALLER_EDIT:
        if (auto* edit = command->get<tvkInstaller_edit*>(0))
            edit->apply();
        break;
    case RTC_FREE_INSTALLER_EDIT:
        delete command->get<tvkInstaller_edit*>(0);
        // Clearing the slot makes a second free delete null, which does nothing, and a later apply
        // of this command skip.
        command->put<tvkInstaller_edit*>(0, nullptr);
        break;
    case RTC_APPLY_SHADER_EDIT:
        if (auto* edit = command->get<tvkShader_edit*>(0))
            lighting = edit->apply(ray);
        break;
    case RTC_FREE_SHADER_EDIT:
        delete command->get<tvkShader_edit*>(0);
        command->put<tvkShader_edit*>(0, nullptr);
        break;
    default:
        return false;
    }
    if (lighting_changed)
        *lighting_changed = lighting;
    return true;
}
