# zlv_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2 LABEL unit|e2e|gui [TIMEOUT s])
# One executable per module; CTest sees each of its tests on its own (so that -j spreads them)
# with the module's label: unit (in-process, no other program), e2e (real processes on
# loopback: the simulator, zelvino-cli) or gui (the window on Qt's offscreen platform).
find_package(GTest REQUIRED)
include(GoogleTest)
function(zlv_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL MATCHES "^(unit|e2e|gui)$")
    message(FATAL_ERROR "zlv_add_test(${name}): LABEL must be unit, e2e or gui")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  # Six test files compiled as one: GoogleTest's and the library headers are parsed, and its
  # templates made, once for six files instead of six times, which halves the tests' build in
  # every tree. Names at file scope (anonymous namespaces included) must therefore differ
  # between the files of one executable: shared helpers go in a header.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
  target_link_libraries(${name} PRIVATE zlv_options GTest::gtest GTest::gtest_main ${T_LIBS})
  # Listing the tests runs the executable: at test time, so that a sanitizer tree that builds
  # only some executables, or a machine without a display, never fails the build.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT})
endfunction()
