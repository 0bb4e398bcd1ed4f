#!/usr/bin/env bash
# scripts/check-layers on small scratch trees: each case plants files, then expects the
# check to pass or to name the offending include. A case that plants no src/LAYERS gets the
# small layer file of default_layers.
#   check_layers_test.sh PATH/TO/check-layers
set -uo pipefail
CHECK="$1"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
failures=0

# plant FILE [INCLUDE...]: a source file that includes the given names.
plant() {
  local file="$SCRATCH/tree/$1"
  shift
  mkdir -p "$(dirname "$file")"
  : >"$file"
  for inc in "$@"; do echo "#include \"$inc\"" >>"$file"; done
}

# cmake FOLDER LINE...: the folder's CMakeLists.txt, one line per argument.
cmake() {
  mkdir -p "$SCRATCH/tree/$1"
  local list="$SCRATCH/tree/$1/CMakeLists.txt"
  shift
  printf '%s\n' "$@" >"$list"
}

# layers LINE...: the scratch tree's src/LAYERS, one line per argument; the folders it names
# are made.
layers() {
  mkdir -p "$SCRATCH/tree/src"
  printf '%s\n' "# scratch layers" "$@" >"$SCRATCH/tree/src/LAYERS"
  local line words
  for line in "$@"; do
    read -ra words <<<"$line"
    mkdir -p "$SCRATCH/tree/src/${words[1]}"
  done
}

default_layers() {
  layers "types render_api/types" "render render_api" "shared libs/utility" "core core" \
    "shared main_window VConfiguration*" "shared widgets" "root main_window"
}

# expect NAME pass|fail [TEXT]: runs the check on the tree; a failure must print TEXT.
expect() {
  local name="$1" want="$2" text="${3:-}" out status
  [ -f "$SCRATCH/tree/src/LAYERS" ] || default_layers
  out="$("$CHECK" "$SCRATCH/tree" 2>&1)"
  status=$?
  if [ "$want" = pass ] && [ $status -ne 0 ]; then
    echo "FAIL $name: expected a pass, got $status:"; echo "$out"; failures=$((failures + 1))
  elif [ "$want" = fail ] && { [ $status -ne 1 ] || ! grep -qF -- "$text" <<<"$out"; }; then
    echo "FAIL $name: expected a failure naming '$text', got $status:"; echo "$out"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
  rm -rf "$SCRATCH/tree"
}

# ---- The engine's levels.
plant engine/scene/tvk_a.h render/tvk_b.h
plant engine/render/tvk_b.h
expect "engine: scene includes render" fail "engine/scene/tvk_a.h:1: includes engine/render/tvk_b.h"

plant engine/render/tvk_b.h scene/tvk_a.h runtime/tvk_c.h tvk_d.h
plant engine/scene/tvk_a.h
plant engine/runtime/tvk_c.h
plant engine/render/tvk_d.h
expect "engine: render includes lower layers and its own folder" pass

plant engine/math/tvk_m.h ../scene/tvk_a.h
plant engine/scene/tvk_a.h
expect "engine: relative path upward" fail "engine/math/tvk_m.h:1: includes engine/scene/tvk_a.h"

plant engine/runtime/tvk_r.cpp api/tvk_render.h
plant engine/api/tvk_render.h
expect "engine: runtime includes the api" fail "engine/runtime/tvk_r.cpp:1"

plant engine/shading/tvk_camera_shader.cpp render/tvk_ray_tracing.h
plant engine/render/tvk_ray_tracing.h
expect "engine: shading includes the tracer" fail "engine/shading/tvk_camera_shader.cpp:1"

plant engine/newlayer/tvk_x.h
expect "engine folder missing from the layer list" fail "engine/newlayer/tvk_x.h: its folder is in no layer"

# ---- The application's levels, read from the layer file.
plant src/libs/utility/VTool.cpp VContext.h
plant src/core/VContext.h render_api/tvkRT_api.h
plant src/render_api/tvkRT_api.h scene/tvk_scene.h
plant engine/scene/tvk_scene.h
expect "src: utility includes the core by bare name" fail "src/libs/utility/VTool.cpp:1: includes src/core/VContext.h"

# The same include passes once the layer file puts the utility library over the core.
layers "render render_api" "core core" "shared libs/utility" "root main_window"
plant src/libs/utility/VTool.cpp VContext.h
plant src/core/VContext.h
expect "src: the order comes from the layer file" pass

plant src/render_api/tvkRT_api.h core/VContext.h
plant src/core/VContext.h
expect "src: render API includes the core" fail "src/render_api/tvkRT_api.h:1"

plant platform/widgets/VSlider.cpp VMainWindow.h
plant src/main_window/VMainWindow.h VSlider.h VContext.h
plant platform/widgets/VSlider.h
plant src/core/VContext.h
expect "platform: widgets include the main window" fail "platform/widgets/VSlider.cpp:1"

plant src/preferences/VPage.cpp VConfigurationContext.h VContext.h VSlider.h VTool.h tvkRT_api.h
plant src/main_window/VConfigurationContext.h VContext.h
plant src/core/VContext.h
plant platform/widgets/VSlider.h
plant src/libs/utility/VTool.h
plant src/render_api/types/tvkRT_api.h
expect "src: a feature includes the configuration, the core, platform, shared libraries and the front end's types" pass

plant src/main_window/VConfigurationContext.h VMainWindow.h
plant src/main_window/VMainWindow.h
expect "src: configuration includes the main window" fail "src/main_window/VConfigurationContext.h:1"

plant src/material/VMaterialEditor.cpp VProjectWindow.h
plant src/project/VProjectWindow.h
expect "src: a new feature includes another" fail "src/material/VMaterialEditor.cpp:1: includes src/project/VProjectWindow.h (feature folders material and project"

plant src/project/VProjectWindow.cpp VRealtimeScene.h
plant src/realtime/view/VRealtimeScene.h
expect "src: a feature includes another's subfolder" fail "src/project/VProjectWindow.cpp:1: includes src/realtime/view/VRealtimeScene.h (feature folders project and realtime"

plant src/project/VCameraList.cpp scene/tvk_camera.h
plant engine/scene/tvk_camera.h
expect "src: a feature includes the engine" fail "src/project/VCameraList.cpp:1: includes engine/scene/tvk_camera.h (a feature reaches engine/scene only"

plant src/project/VEnvironment.cpp tvkRT_local_api.h
plant src/render_api/tvkRT_local_api.h
expect "src: a feature includes the render front end" fail "src/project/VEnvironment.cpp:1: includes src/render_api/tvkRT_local_api.h"

plant src/widgets/VTextureButton.cpp VProjectWindow.h
plant src/project/VProjectWindow.h
expect "src: shared widgets include a feature" fail "src/widgets/VTextureButton.cpp:1: includes src/project/VProjectWindow.h (src/* is above src/widgets)"

plant src/core/VContext.cpp VMaterialEditor.h
plant src/material/VMaterialEditor.h
expect "src: the core includes a feature" fail "src/core/VContext.cpp:1: includes src/material/VMaterialEditor.h"

plant src/realtime/VView.cpp VTool.h VPlugin.h VContext.h VFileHelpers.h
plant src/realtime/VTool.h
plant src/core/plugins/VPlugin.h
plant src/core/VContext.h
plant src/libs/utility/VFileHelpers.h
expect "src: a feature includes its own folder, the core's areas and a shared library" pass

plant src/core/library/VLibraryContext.cpp VContext.h VPlugin.h
plant src/core/VContext.h VLibraryContext.h
plant src/core/plugins/VPlugin.h
plant src/core/library/VLibraryContext.h
expect "src: the core and its areas include each other" pass

plant src/core/library/VLibraryContext.cpp VLibraryWindow.h
plant src/library/VLibraryWindow.h
expect "src: the core's half of an area includes the feature's" fail "src/core/library/VLibraryContext.cpp:1: includes src/library/VLibraryWindow.h"

plant src/main_window/VMainWindow.cpp VProjectWindow.h VRealtimeScene.h tvkRT_local_api.h
plant src/project/VProjectWindow.h
plant src/realtime/VRealtimeScene.h
plant src/render_api/tvkRT_local_api.h
expect "src: the main window includes feature folders and the front end" pass

plant src/newfeature/VNew.cpp VContext.h
plant src/core/VContext.h
expect "new application folder sits over the core" pass

# ---- The libraries a target links, read from the CMake lists.
plant src/core/VContext.cpp
plant src/project/VProjectWindow.cpp
plant src/library/VLibraryWindow.cpp
cmake src/core "add_library(vistrel_app_core STATIC VContext.cpp)"
cmake src/library "add_library(vistrel_library_widgets STATIC VLibraryWindow.cpp)"
cmake src/project "# The project window." "add_library(vistrel_project_widgets STATIC VProjectWindow.cpp)" \
  "target_link_libraries(vistrel_project_widgets PUBLIC Qt6::Widgets vistrel_app_core" \
  "                      vistrel_library_widgets)"
expect "cmake: a feature links another" fail \
  "src/project/CMakeLists.txt:3: vistrel_project_widgets links vistrel_library_widgets (feature folders project and library link each other)"

plant src/core/VContext.cpp
plant src/widgets/VTextureButton.cpp
plant src/project/VProjectWindow.cpp
plant src/main_window/VMainWindow.cpp
cmake src/core "add_library(vistrel_app_core STATIC VContext.cpp)"
cmake src/widgets "add_library(vistrel_widgets STATIC VTextureButton.cpp)" \
  "target_link_libraries(vistrel_widgets PUBLIC vistrel_app_core)"
cmake src/project "add_library(vistrel_project_widgets STATIC \${SOURCES})" \
  "target_link_libraries(vistrel_project_widgets PRIVATE vistrel_widgets \$<TARGET_NAME:vistrel_app_core>)"
cmake src/main_window "add_library(vistrel_main_window STATIC VMainWindow.cpp)" \
  "target_link_libraries(vistrel_main_window PUBLIC \$<LINK_LIBRARY:WHOLE_ARCHIVE,vistrel_project_widgets>)"
expect "cmake: a feature links the core and shared widgets, the root links the feature" pass

plant src/core/VContext.cpp
plant src/project/VProjectWindow.cpp
cmake src/project "add_library(vistrel_project_widgets STATIC VProjectWindow.cpp)"
cmake src/core "add_library(vistrel_app_core STATIC VContext.cpp)" \
  "target_link_libraries(vistrel_app_core PUBLIC vistrel_project_widgets)"
expect "cmake: the core links a feature" fail \
  "src/core/CMakeLists.txt:2: vistrel_app_core links vistrel_project_widgets (src/* is above src/core)"

plant src/project/VProjectWindow.cpp
plant src/render_api/tvkRT_api.cpp
cmake src/render_api "add_library(vistrel_render_api STATIC tvkRT_api.cpp)"
cmake src/project "add_library(vistrel_project_widgets STATIC VProjectWindow.cpp)" \
  "target_link_libraries(vistrel_project_widgets PUBLIC vistrel_render_api)"
expect "cmake: a feature links the render front end" fail \
  "src/project/CMakeLists.txt:2: vistrel_project_widgets links vistrel_render_api (a feature reaches src/render_api only"

# A library made of some files of a folder sits on the level of those files.
layers "core core" "shared main_window VMenuRegistry*" "root main_window"
plant src/main_window/VMenuRegistry.cpp
plant src/main_window/VMainWindow.cpp
cmake src/main_window "add_library(vistrel_menu_registry STATIC VMenuRegistry.cpp)" \
  "add_library(vistrel_main_window STATIC VMainWindow.cpp)" \
  "target_link_libraries(vistrel_menu_registry PUBLIC vistrel_main_window)"
expect "cmake: the menu registry's files link the root of their folder" fail \
  "src/main_window/CMakeLists.txt:3: vistrel_menu_registry links vistrel_main_window"

# ---- The layer file itself.
layers "core core" "root main_window"
printf '%s\n' "shared gone" >>"$SCRATCH/tree/src/LAYERS"
expect "layer file names a folder that is not there" fail "src/LAYERS:4: src/gone is not there"

layers "core core" "root main_window" "shared widgets"
expect "layer file with the root not last" fail "src/LAYERS: the root is the last line but the programs"

layers "core core" "root main_window" "program fuzz"
plant src/fuzz/fuzz_package.cpp VScenePackage.h VProjectWindow.h VContext.h
plant src/main_window/VScenePackage.h
plant src/project/VProjectWindow.h
plant src/core/VContext.h
expect "a program folder includes the root, a feature and the core" pass

layers "core core" "root main_window" "program fuzz"
plant src/project/VProjectWindow.cpp VFuzzSupport.h
plant src/fuzz/VFuzzSupport.h
expect "a feature includes a program folder" fail "src/project/VProjectWindow.cpp:1: includes src/fuzz/VFuzzSupport.h"

plant src/core/VContext.h
mkdir -p "$SCRATCH/tree/src"
printf '%s\n' "shared" >"$SCRATCH/tree/src/LAYERS"
expect "layer file line without a folder" fail "src/LAYERS:1: expected one of"

[ $failures -eq 0 ]
