# Helpers shared by every module folder.

# airvane_add_tests(<name> SOURCES ... LIBS ... [GUI])
# One test executable per module, in <build>/tests, registered with CTest. GUI tests get a
# QApplication from the shared test main; every test runs headless (offscreen platform).
function(airvane_add_tests name)
  if(NOT AIRVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE AirvaneTestMainGui)
  else()
    target_link_libraries(${name} PRIVATE AirvaneTestMain)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_compile_definitions(${name} PRIVATE AIRVANE_RUN_DIR="${AIRVANE_RUN_DIR}"
                                             AIRVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/platform/testing/lsan.supp")
endfunction()

# airvane_add_plugin(<Name> SOURCES ... LIBS ...): a MODULE library <Name>.so in bin/plugin.
function(airvane_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${AIRVANE_PLUGIN_DIR}")
endfunction()
