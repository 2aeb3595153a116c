# Test helpers shared by every folder's tests/.
if(NOT SOLVANE_BUILD_TESTS)
  return()
endif()
enable_testing()
include(GoogleTest)
# List each test program's cases when ctest starts rather than at link time: a
# sanitized program listed on a busy machine can pass GoogleTest's 5 s limit
# and fail the build.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Tests that load the product from its install paths depend on this fixture,
# which installs a staged copy below SOLVANE_ROOT (a folder in the build tree).
add_test(NAME stage_install COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR})
set_tests_properties(stage_install PROPERTIES FIXTURES_SETUP staged)

# The umockdev preload library, for tests that need udev devices and uevents.
find_file(UMOCKDEV_PRELOAD libumockdev-preload.so.0
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib REQUIRED)

# A sanitizer's runtime must come first among the preloaded libraries, so tests
# run under LD_PRELOAD put this in front of their own preloads (empty when not
# sanitizing): LD_PRELOAD=${SOLVANE_SANITIZER_PRELOAD}${UMOCKDEV_PRELOAD}
set(SOLVANE_SANITIZER_PRELOAD "")
foreach(_runtime address:libasan.so thread:libtsan.so)
  string(REPLACE ":" ";" _runtime "${_runtime}")
  list(GET _runtime 0 _sanitizer)
  list(GET _runtime 1 _library)
  if(SOLVANE_SANITIZE MATCHES "${_sanitizer}")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_library}
      OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_path "${_path}" REALPATH)
    set(SOLVANE_SANITIZER_PRELOAD "${_path}:")
  endif()
endforeach()

# Motion-JPEG frames from real cameras (origins and licences in its README).
set(SOLVANE_CAMERA_FRAMES "${PROJECT_SOURCE_DIR}/testsupport/camera-frames")
