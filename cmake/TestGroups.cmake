# The tests of a GoogleTest program, registered with CTest a group per
# process: at most MIROVAN_TEST_GROUP_SIZE tests run in one process, whole
# suites packed in the program's order. A test program's start (loading
# Qt, a private home, the sanitizers' runtimes, a first window's GL
# context) costs more than many of its tests: a process per test made the
# starts most of a test stage's CPU time, and with a group per suite a GUI
# program still spent about a second under ASan on each start. Groups are
# named after their suites ("SuiteA+SuiteB", or "Suite/1", "Suite/2"... for
# a suite cut in parts), so `ctest -R Suite` still picks a suite; one test
# runs alone with the program's --gtest_filter.
#
# The groups are listed when CTest runs (as gtest_discover_tests's PRE_TEST
# mode does): the program lists its tests, and the list is kept until the
# program or these arguments change (the include below is written anew
# only when its text changes).
#
#   mirovan_test_groups(TARGET
#       [EXCLUDE test ...]        full names left out of every group
#       [PROPERTIES name value ...])  set on every group (values without ";")

set(MIROVAN_TEST_GROUP_SIZE 16 CACHE STRING "Most tests that run in one process")

function(mirovan_test_groups target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE;PROPERTIES")
    set(listing "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
    set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
    get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
    file(GENERATE OUTPUT "${include}" CONTENT "\
if(NOT EXISTS [==[${listing}]==] OR [==[$<TARGET_FILE:${target}>]==] IS_NEWER_THAN [==[${listing}]==]
   OR [==[${include}]==] IS_NEWER_THAN [==[${listing}]==])
    include([==[${PROJECT_SOURCE_DIR}/cmake/TestGroupsListing.cmake]==])
    mirovan_write_test_groups(
        PROGRAM [==[$<TARGET_FILE:${target}>]==]
        EMULATOR [==[${emulator}]==]
        LISTING [==[${listing}]==]
        GROUP_SIZE ${MIROVAN_TEST_GROUP_SIZE}
        EXCLUDE [==[${arg_EXCLUDE}]==]
        PROPERTIES [==[${arg_PROPERTIES}]==])
endif()
include([==[${listing}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()
