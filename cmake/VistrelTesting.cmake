# vistrel_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [GUI])
# One GoogleTest executable; its cases are registered with ctest when the tests run.
# GUI tests get QT_QPA_PLATFORM=offscreen.
include(GoogleTest)
find_package(GTest REQUIRED)

function(vistrel_add_test)
  cmake_parse_arguments(T "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE VISTREL_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  vistrel_warnings(${T_NAME})
  set(props "")
  if(T_GUI)
    set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 ${props})
endfunction()
