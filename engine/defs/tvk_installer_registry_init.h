// Internal: fills the installer registry with the built-in animation installers.
#pragma once
#include <map>
#include <string>

class tvkInstaller;
void tvk_register_animation_installers(std::map<std::string, tvkInstaller*>& registry);
