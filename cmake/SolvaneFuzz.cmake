# libFuzzer targets (SOLVANE_FUZZ=ON, clang only). Everything is built with
# libFuzzer's coverage under AddressSanitizer and UndefinedBehaviorSanitizer;
# each library's fuzz/ adds its targets with solvane_fuzz_target, and
# `ctest -L fuzz` runs each one for SOLVANE_FUZZ_SECONDS from its seeds.
# Configure it in a build folder of its own, with the tests and benchmarks off
# (they are built with the other sanitizer builds).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "SOLVANE_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
if(SOLVANE_SANITIZE)
  message(FATAL_ERROR "SOLVANE_FUZZ brings its own sanitizers: leave SOLVANE_SANITIZE empty")
endif()

set(SOLVANE_FUZZ_SECONDS 30 CACHE STRING "How long ctest runs each fuzz target")
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
  -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)

enable_testing()
add_custom_target(solvane_fuzzers)

# solvane_fuzz_target(NAME SOURCES files... LIBRARIES targets... [INCLUDES dirs...]
#                     SEEDS dirs... [FULL_UNWIND])
# A target of the seeds' folders (read only): what it finds new goes to a
# corpus in the build folder, a crashing input to fuzz-artifacts/NAME-*.
# FULL_UNWIND for a target that reaches a system library whose leaks the
# suppressions name (.ci/lsan.supp): they match whole allocation stacks only,
# which cost the other targets most of their speed.
function(solvane_fuzz_target name)
  cmake_parse_arguments(FUZZ "FULL_UNWIND" "" "SOURCES;LIBRARIES;INCLUDES;SEEDS" ${ARGN})
  add_executable(${name} ${FUZZ_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/testsupport/fuzzing ${FUZZ_INCLUDES})
  target_link_libraries(${name} PRIVATE ${FUZZ_LIBRARIES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(solvane_fuzzers ${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  # Inputs up to 64 KiB: room for a small frame or page whole, and a larger
  # seed is cut there. A slow input (-timeout) fails as a crash does; the
  # libraries' own printing (stdout) is closed.
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${SOLVANE_FUZZ_SECONDS} -max_len=65536 -timeout=25
    -rss_limit_mb=2048 -close_fd_mask=1 -print_final_stats=1 -artifact_prefix=${artifacts}/${name}-
    ${corpus} ${FUZZ_SEEDS})
  math(EXPR limit "${SOLVANE_FUZZ_SECONDS} * 3 + 120")
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT ${limit}
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/.ci/lsan.supp:print_suppressions=0;QT_QPA_PLATFORM=offscreen")
  if(FUZZ_FULL_UNWIND)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
  endif()
endfunction()
