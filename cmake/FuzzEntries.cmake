# libFuzzer programs for the readers of outside bytes (MIROVAN_FUZZ=ON, clang).
#
# Every <Name>Fuzz.cpp of a fuzz folder defines LLVMFuzzerTestOneInput under
# ZEP_LIBFUZZER; each becomes the program <Name>Fuzz and the test
# Fuzz.<Name>Fuzz, which runs it over MIROVAN_FUZZ_RUNS inputs from a fixed
# seed, or for MIROVAN_FUZZ_SECONDS where its inputs are slow, starting from
# the seeds scripts/test/fuzz_seeds/<Name>Fuzz.py makes (an entry without
# one fails), with leak checking on. The target mirovan_fuzzers builds them
# all.

set(MIROVAN_FUZZ_RUNS 20000 CACHE STRING "Inputs each fuzz test tries")
# The tests do not print each newly covered function (-print_funcs=0):
# naming them starts a symbolizer beside every entry, which cost more CPU
# time than several entries' whole runs.
# An entry whose every input does much work (setting up every processor, a
# decoder's buffers for a lying header) stops at this time, well within the
# test timeout on a loaded machine; the inputs it tries are still the same
# sequence from the seed.
set(MIROVAN_FUZZ_SECONDS 150 CACHE STRING "Longest time each fuzz test runs")

if(MIROVAN_FUZZ AND NOT TARGET mirovan_fuzzers)
    add_custom_target(mirovan_fuzzers)
endif()

# Makes the entries of `folder` (linked with the libraries that follow).
function(mirovan_fuzz_entries folder)
    if(NOT MIROVAN_FUZZ)
        return()
    endif()
    file(GLOB entries CONFIGURE_DEPENDS ${folder}/*Fuzz.cpp)
    foreach(entry IN LISTS entries)
        get_filename_component(name ${entry} NAME_WE)
        add_executable(${name} ${entry})
        target_compile_definitions(${name} PRIVATE ZEP_LIBFUZZER)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        target_include_directories(${name} PRIVATE ${folder}/.. ${PROJECT_SOURCE_DIR}/core/tests)
        target_link_libraries(${name} PRIVATE ${ARGN})
        add_dependencies(mirovan_fuzzers ${name})
        add_test(NAME Fuzz.${name}
            COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/scripts/test/fuzz_run.py $<TARGET_FILE:${name}>
                -runs=${MIROVAN_FUZZ_RUNS} -max_total_time=${MIROVAN_FUZZ_SECONDS} -seed=1 -print_funcs=0)
        set_tests_properties(Fuzz.${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${MIROVAN_LEAK_CHECKED})
    endforeach()
endfunction()
