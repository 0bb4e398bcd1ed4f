# vistrel_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI | GL])
# One GoogleTest executable; its cases are registered with ctest when the tests run.
# GUI tests get QT_QPA_PLATFORM=offscreen. GL tests run on an X display: the one there is, else
# a virtual one (xvfb-run), through scripts/with-display; a GL program is one ctest test (one
# process, one display connection), its failing cases named in its output.
include(GoogleTest)
find_package(GTest REQUIRED)

function(vistrel_add_test)
  cmake_parse_arguments(T "GUI;GL" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE VISTREL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  vistrel_warnings(${T_NAME})
  set(props "")
  if(T_GUI)
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(T_GL)
    add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-display $<TARGET_FILE:${T_NAME}>)
    # Under the sanitizers leak checks stay on: a GL program keeps the driver loaded to its end
    # (tests/support/GlDriverPin.h), so the blocks the driver holds stay reachable.
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=xcb")
    return()
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ${props})
endfunction()
