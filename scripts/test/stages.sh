# The stages of the test command; sourced by scripts/mirovan.sh, which
# provides here, build_dir, jobs and configure_and_build.
#
#   checks         source checks that need no build (layer direction)
#   build          the normal build (GCC) and every test
#   tidy           clang-tidy (.clang-tidy) over every source of the normal
#                  build
#   asan           clang with AddressSanitizer + UndefinedBehaviorSanitizer:
#                  every test, and every libFuzzer entry for a short run
#   tsan           clang with ThreadSanitizer: the tests that drive threads
#
# Each stage's tests run on a private virtual display; the two sanitizer
# stages run one after the other. A stage fails on a failed build, a failed test or
# any sanitizer report (sanitizers write their reports to files).

stage_names=()
stage_results=()
stage_seconds=()

# Runs one stage and records its time and result; a failure is announced
# on its own line and returned.
run_stage() {
    local name="$1"
    shift
    local started=$SECONDS status=0
    echo "=== stage $name"
    "$@" || status=$?
    stage_names+=("$name")
    stage_seconds+=($((SECONDS - started)))
    if ((status == 0)); then
        stage_results+=(passed)
    else
        stage_results+=(FAILED)
        echo "=== stage $name FAILED (exit status $status)" >&2
    fi
    return "$status"
}

# Runs a build's tests on a private display. Every test runs once: a test
# that needs the display or a device thread waits for it, so a failure is
# a fault to fix, never retried away.
run_ctest() {
    local folder="$1"
    shift
    (cd "$folder" && "$here/scripts/test/with_display.sh" \
        ctest --output-on-failure --parallel "$jobs" --timeout 600 "$@")
}

# Runs a sanitizer build's tests with every report going to a file of
# FOLDER/sanitizer-reports; prints the reports and fails when there are any.
run_sanitized_ctest() {
    local folder="$1"
    shift
    local reports="$folder/sanitizer-reports"
    rm -rf "$reports"
    mkdir -p "$reports"
    local common="log_path=$reports/report:print_stacktrace=1"
    local status=0
    # Leak checking is off: system libraries (D-Bus, the GL driver that Qt
    # unloads before the check) leave blocks at exit on every GUI test, and
    # frames of unloaded modules cannot be suppressed by name.
    # ThreadSanitizer ignores what uninstrumented libraries (Qt, the GL
    # driver, D-Bus) do among their own threads: it cannot see their
    # synchronisation, and our own code is still checked wherever it runs.
    ASAN_OPTIONS="$common:detect_stack_use_after_return=1:detect_leaks=0" \
    UBSAN_OPTIONS="$common:halt_on_error=1" \
    TSAN_OPTIONS="$common:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$here/scripts/test/tsan.supp" \
        run_ctest "$folder" "$@" || status=$?
    local files=("$reports"/*)
    if [[ -e "${files[0]}" ]]; then
        cat "${files[@]}"
        echo "${#files[@]} sanitizer report file(s) in $reports" >&2
        status=1
    fi
    return "$status"
}

# Runs the tests of the sanitizer builds that built (asan, tsan or both),
# one build after the other: run side by side, the two test runs disturbed
# each other's device tests.
sanitized_tests() {
    local kind
    local -a excluded
    for kind in "$@"; do
        excluded=()
        # Slowed down by ThreadSanitizer on a busy machine, the virtual
        # devices' threads fall behind real time and the input reaches the
        # meters as silence: this test measures levels, not threads.
        [[ "$kind" == tsan ]] && excluded=(-E '^ApplicationDelegateTest\.DefaultSetMeasuresTheVirtualInput$')
        run_stage "$kind tests" run_sanitized_ctest "$build_dir-$kind" "${excluded[@]}" || true
    done
}

# Runs clang-tidy over every source of FOLDER's build (it reads that
# build's compile commands and generated moc headers); prints the findings
# and fails when there are any.
run_tidy() {
    local folder="$1" log="$1/clang-tidy.log" status=0
    # The compile commands are GCC's: clang would read GCC's warning flags
    # its own, wider way and -Werror would make that fail; the build
    # stage judges the compiler warnings, this one the checks.
    run-clang-tidy-14 -quiet -j "$jobs" -p "$folder" -extra-arg=-Wno-error "^$here/(core|app|bench)/" \
        >"$log" 2>&1 || status=$?
    if ((status != 0)); then
        grep -v -e '^clang-tidy-14 ' -e 'warnings\? generated\.$' -e '^Suppressed ' -e '^Use -header-filter' \
            "$log" >&2 || true
        echo "clang-tidy: findings above (the whole output is in $log)" >&2
    fi
    return "$status"
}

print_stage_summary() {
    local index failed=0
    echo "=== summary (seconds)"
    for index in "${!stage_names[@]}"; do
        printf '%-14s %6s  %s\n' "${stage_names[index]}" "${stage_seconds[index]}" "${stage_results[index]}"
        [[ "${stage_results[index]}" == passed ]] || failed=1
    done
    return "$failed"
}

run_test_stages() {
    local clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    local sanitized_targets=(zepcore_tests zepcore_serial_tests zepcore_gui_tests mirovan_tests mirovan)
    local sanitized=() normal_built=0

    run_stage "checks" "$here/scripts/test/source_checks.sh" || true
    run_stage "build" configure_and_build "$build_dir" -DMIROVAN_TESTS=ON && normal_built=1
    if [[ "${MIROVAN_QUICK:-0}" != 1 ]]; then
        run_stage "asan build" configure_and_build "$build_dir-asan" "${clang[@]}" -DMIROVAN_TESTS=ON \
            -DMIROVAN_SANITIZER=address,undefined -DMIROVAN_FUZZ=ON \
            -- "${sanitized_targets[@]}" mirovan_fuzzers && sanitized+=(asan)
        run_stage "tsan build" configure_and_build "$build_dir-tsan" "${clang[@]}" -DMIROVAN_TESTS=ON \
            -DMIROVAN_SANITIZER=thread -- "${sanitized_targets[@]}" && sanitized+=(tsan)
    fi
    if ((normal_built)); then
        run_stage "tidy" run_tidy "$build_dir" || true
        run_stage "tests" run_ctest "$build_dir" || true
    fi
    if ((${#sanitized[@]})); then
        sanitized_tests "${sanitized[@]}"
    fi
    print_stage_summary
}
