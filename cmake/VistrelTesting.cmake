# vistrel_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI | GL [SCREEN WIDTHxHEIGHT]])
# One GoogleTest executable. Each of its cases is a ctest test of its own, found by listing the
# program when the tests run (a new TEST or TEST_F needs no list edit), so ctest runs the cases
# side by side and a slow program never holds up the run.
# GUI tests get QT_QPA_PLATFORM=offscreen. GL tests run on an X display: each case on a virtual
# one of its own, started by scripts/with-display, so parallel cases never share focus, windows
# or the root window's properties. Under the sanitizers leak checks stay on: a GL program keeps
# the driver loaded to its end (tests/support/GlDriverPin.h), so the blocks the driver holds stay
# reachable.
include(GoogleTest)
include(CheckLinkerFlag)
find_package(GTest REQUIRED)

# The test programs link with gold where the toolchain has it: each links most of the
# application's static libraries, which takes the default linker five times as long.
check_linker_flag(CXX -fuse-ld=gold VISTREL_HAVE_GOLD_LINKER)

# Seconds a test may take before ctest stops it. A case that starts the program takes about 20 s
# on a quiet machine and up to 300 s with the machine's load over 100 (scripts/stress): the limit
# is far above both, so only a hang reaches it. The sanitized builds run several times slower:
# their limits are the same ones times a fixed factor, so slowness alone fails no test there.
set(VISTREL_TEST_TIMEOUT 900)
set(VISTREL_TEST_DISCOVERY_TIMEOUT 120)
# A case still running this long prints its threads' stacks and aborts, before ctest's limit.
set(VISTREL_HANG_REPORT_SECONDS 840)
set(VISTREL_SANITIZED_TIME_FACTOR 1)
if(VISTREL_SANITIZE OR VISTREL_TSAN)
  set(VISTREL_SANITIZED_TIME_FACTOR 4)
  math(EXPR VISTREL_TEST_TIMEOUT "${VISTREL_TEST_TIMEOUT} * ${VISTREL_SANITIZED_TIME_FACTOR}")
  math(EXPR VISTREL_HANG_REPORT_SECONDS "${VISTREL_HANG_REPORT_SECONDS} * ${VISTREL_SANITIZED_TIME_FACTOR}")
  math(EXPR VISTREL_TEST_DISCOVERY_TIMEOUT "${VISTREL_TEST_DISCOVERY_TIMEOUT} * ${VISTREL_SANITIZED_TIME_FACTOR}")
endif()

function(vistrel_add_test)
  cmake_parse_arguments(T "GUI;GL" "NAME;SCREEN" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} $<TARGET_OBJECTS:vistrel_hang_reporter>)
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE VISTREL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  # The shared wait bounds (TestWaits.h), like the scratch root, belong to every test program.
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  vistrel_warnings(${T_NAME})
  if(VISTREL_HAVE_GOLD_LINKER)
    target_link_options(${T_NAME} PRIVATE -fuse-ld=gold)
  endif()
  # Test code runs once per case and spends its time in the libraries it calls: compile it
  # lightly optimised, and up to eight files of a program as one translation unit, so that the
  # Qt and GoogleTest headers are parsed once per batch rather than once per file. Names at file
  # scope must then differ between the files of one program.
  target_compile_options(${T_NAME} PRIVATE -O1)
  set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A batch holds several files' fixtures in anonymous namespaces, which GCC takes for a header's.
  target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
  set(props "")
  if(T_GUI)
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  # ctest lists and starts every case through the wrappers: a display of its own for a GL suite,
  # and in the AddressSanitizer build a second run when only the leak check's tracer crashed.
  set(launcher "")
  if(VISTREL_SANITIZE)
    list(APPEND launcher ${PROJECT_SOURCE_DIR}/scripts/retry-tracer-crash)
  endif()
  if(T_GL)
    list(APPEND launcher ${PROJECT_SOURCE_DIR}/scripts/with-display)
  endif()
  if(launcher)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  if(T_GL)
    set(props ENVIRONMENT "QT_QPA_PLATFORM=xcb")
    if(T_SCREEN)
      # The virtual screen's size (WIDTHxHEIGHT), for suites that need more room than the default.
      list(APPEND props ENVIRONMENT_MODIFICATION "VISTREL_SCREEN_SIZE=set:${T_SCREEN}")
    endif()
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${VISTREL_TEST_DISCOVERY_TIMEOUT}
                       PROPERTIES TIMEOUT ${VISTREL_TEST_TIMEOUT} ${props})
endfunction()
