# Helpers shared by every module folder.

# airvane_add_tests(<name> SOURCES ... LIBS ... [GUI] [SHARDS n])
# One test executable per module, in <build>/tests, registered with CTest. GUI tests get a
# QApplication from the shared test main; every test runs headless (offscreen platform), with a
# home of the build's own (the test main sets it as well, for a test program started by hand).
function(airvane_add_tests name)
  if(NOT AIRVANE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI" "SHARDS" "SOURCES;LIBS" ${ARGN})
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
  # Each test program runs as a few shards rather than one process per test: a process of ours
  # loads Qt, FFmpeg and the sanitizer runtime, which costs far more than most tests, and CI has
  # two cores. Run one test by hand with --gtest_filter.
  if(NOT T_SHARDS)
    set(T_SHARDS 4)
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(shard RANGE 0 ${last})
    add_test(NAME ${name}/${shard} COMMAND ${name})
    set_tests_properties(${name}/${shard} PROPERTIES
      TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard};QT_QPA_PLATFORM=offscreen;HOME=${CMAKE_BINARY_DIR}/tests/home;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/home/.config;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/platform/testing/lsan.supp")
  endforeach()
endfunction()

# airvane_add_plugin(<Name> SOURCES ... LIBS ...): a MODULE library <Name>.so in bin/plugin.
function(airvane_add_plugin name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  # Every library it is linked with stays a dependency of its own (the release build's default
  # --as-needed drops those only reached through the program), so that the plug-in loads in any run
  # folder laid out like the build's (its run-path is $ORIGIN/..), whichever program loads it.
  target_link_options(${name} PRIVATE "LINKER:--no-as-needed")
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${AIRVANE_PLUGIN_DIR}")
endfunction()

# airvane_add_fuzzer(<name> SOURCES ... LIBS ... [INCLUDES ...]): a libFuzzer program <name> in
# <build>/fuzz (`fuzz` preset only; never part of the test or default builds). Its seed inputs live
# in the module's fuzz/corpus/<name>/, which `make fuzz` hands to the run beside the working corpus.
function(airvane_add_fuzzer name)
  if(NOT AIRVANE_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  if(F_INCLUDES)
    target_include_directories(${name} PRIVATE ${F_INCLUDES})
  endif()
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endfunction()
