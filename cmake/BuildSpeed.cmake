# What keeps a build cheap: the compiler cache, the optimisation and debug
# information each kind of build needs, and unity builds.
# docs/BUILD_COST.md says what each costs and saves.

# The compiler cache, set up here rather than in a user's configuration so
# every build of every clone uses it alike: paths below the source folder
# count relative (another clone hits the same entries), and the cache holds
# the normal and both sanitizer builds of a tree several times today's size.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(MIROVAN_CCACHE_SIZE "20G" CACHE STRING "Size limit of the compiler cache")
    set(MIROVAN_CCACHE_LAUNCHER
        /usr/bin/env
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_NOHASHDIR=1
        CCACHE_MAXSIZE=${MIROVAN_CCACHE_SIZE}
        CCACHE_SLOPPINESS=include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${MIROVAN_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${MIROVAN_CCACHE_LAUNCHER})
endif()

# A program is not linked again when only the shared framework library it
# loads was: its own objects, which a header change recompiles, are what
# its link depends on. After a change to one framework source, the ASan
# build linked some forty test and fuzz programs again (48 s on 2 cores);
# now it links the library alone (3 s).
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

# Line tables are enough for the crash log's backtraces, the sanitizers'
# reports and a debugger's stack; full debug information (a Debug build)
# more than doubles the compile time of the test files.
string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

if(MIROVAN_SANITIZER)
    # Sanitized code runs its tests only: -O1 keeps the sanitizers' reports
    # exact and compiles in half the time of -O2.
    add_compile_options(-O1 -gline-tables-only)
endif()

# The hang reporter every test runs through (scripts/test/hang_report.c):
# a hang in an unattended run prints its threads' stacks. It is a tool of
# the test run, not code under test, so no sanitizer or fuzzer options.
set(MIROVAN_HANG_REPORT ${CMAKE_BINARY_DIR}/scripts/hang_report)
function(mirovan_hang_report_target)
    if(TARGET mirovan_hang_report)
        return()
    endif()
    add_executable(mirovan_hang_report ${PROJECT_SOURCE_DIR}/scripts/test/hang_report.c)
    set_target_properties(mirovan_hang_report PROPERTIES
        OUTPUT_NAME hang_report
        AUTOMOC OFF
        AUTORCC OFF
        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/scripts
        COMPILE_OPTIONS "-Wall;-Wextra;-O2"
        LINK_OPTIONS "")
endfunction()

# Only the libraries that the fuzz entries drive need the fuzzer's coverage
# counters; test code, which no fuzzer drives, compiles in two thirds of
# the time without them.
function(mirovan_without_fuzzer_coverage target)
    if(MIROVAN_FUZZ)
        target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
endfunction()

# mirovan_numeric_kernels(SOURCE ...): signal-processing loops (transforms,
# convolution, filter design) whose comparisons are loop bounds, never the
# input's bytes. The fuzzer's comparison tracing learns nothing there but
# put a call in every iteration: with it, the equaliser's fuzz entry spent
# more than half its time in those calls. Edge coverage stays.
function(mirovan_numeric_kernels)
    if(MIROVAN_FUZZ)
        set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp)
    endif()
endfunction()

# Test programs check behaviour, not speed: -O1 compiles them in half the
# time of -O2 and still runs their signal loops fast.
function(mirovan_test_target target)
    mirovan_unity_batches(${target})
    target_compile_options(${target} PRIVATE -O1)
    mirovan_without_fuzzer_coverage(${target})
    mirovan_hang_report_target()
    add_dependencies(${target} mirovan_hang_report)
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${MIROVAN_HANG_REPORT})
    # Test fixtures live in each file's anonymous namespace and the test
    # classes derive from them: GCC's warning about such classes is meant
    # for headers and fires on every source that a unity batch includes.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# Unity builds compile the sources of a target in batches, each batch one
# compilation, so the headers they share are read once a batch. Batches
# are cut per folder, at most eight sources each in path order, so a new
# source changes the batches of its own folder only and the compiler cache
# keeps the others. A layer's topic sub-folders (and their mirrors below
# the tests) count as the layer's folder: a batch takes the next eight
# sources of the layer, so splitting a layer into topics does not add
# batches of a few sources each.
option(MIROVAN_UNITY "Compile sources in batches (unity build)" ON)
set(MIROVAN_UNITY_BATCH 8)

# mirovan_batch_folder(SOURCE OUT): the name of SOURCE's batch folder: its
# layer's folder (a row of cmake/Layers.txt below core/source or
# app/source, "meters/*" one folder for each family) when SOURCE lies in
# a sub-folder of it, below the sources or the tests' mirror of them;
# otherwise SOURCE's own folder. "/" is written "_".
function(mirovan_batch_folder source out)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    get_filename_component(folder ${path} DIRECTORY)
    if(path MATCHES "^(core|app)/(source|tests)/(.+)/[^/]+/[^/]+$")
        set(root ${CMAKE_MATCH_1}/${CMAKE_MATCH_2})
        set(layers ${MIROVAN_LAYERS_${CMAKE_MATCH_1}/source})
        set(rest ${CMAKE_MATCH_3})
        foreach(layer IN LISTS layers)
            string(REPLACE "." "\\." pattern "${layer}")
            string(REPLACE "*" "[^/]+" pattern "${pattern}")
            if(rest MATCHES "^(${pattern})(/|$)")
                set(folder ${root}/${CMAKE_MATCH_1})
                break()
            endif()
        endforeach()
    endif()
    string(REPLACE "/" "_" folder "${folder}")
    set(${out} ${folder} PARENT_SCOPE)
endfunction()

# mirovan_unity_batches(TARGET): batches TARGET's sources by folder.
function(mirovan_unity_batches target)
    if(NOT MIROVAN_UNITY)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(SORT sources)
    foreach(source IN LISTS sources)
        get_source_file_property(alone ${source} SKIP_UNITY_BUILD_INCLUSION)
        if(alone)
            continue()
        endif()
        mirovan_batch_folder(${source} name)
        if(NOT DEFINED count_${name})
            set(count_${name} 0)
        endif()
        math(EXPR batch "${count_${name}} / ${MIROVAN_UNITY_BATCH}")
        math(EXPR count_${name} "${count_${name}} + 1")
        set_source_files_properties(${source} PROPERTIES UNITY_GROUP "${name}_${batch}")
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# mirovan_compile_alone(SOURCE ...): sources compiled on their own, each
# listed with the reason where it is called.
function(mirovan_compile_alone)
    set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
