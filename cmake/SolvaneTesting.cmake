# Test helpers shared by every folder's tests/.
if(NOT SOLVANE_BUILD_TESTS)
  return()
endif()
enable_testing()
include(GoogleTest)

# Tests that load the product from its install paths depend on this fixture,
# which installs a staged copy below SOLVANE_ROOT (a folder in the build tree).
add_test(NAME stage_install COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR})
set_tests_properties(stage_install PROPERTIES FIXTURES_SETUP staged)

# The umockdev preload library, for tests that need udev devices and uevents.
find_file(UMOCKDEV_PRELOAD libumockdev-preload.so.0
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib REQUIRED)
