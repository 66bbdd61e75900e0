# The stages of the test command; sourced by scripts/mirovan.sh, which
# provides here, build_dir, jobs and configure_and_build.
#
#   checks         source checks that need no build (layer direction,
#                  formatting)
#   build          the normal build (GCC), with the benchmarks (built, not
#                  run)
#   tidy           clang-tidy (.clang-tidy) over every source of the normal
#                  build, each unit's findings cached (scripts/test/tidy_cached.py)
#   asan build     clang with AddressSanitizer + UndefinedBehaviorSanitizer
#                  and the libFuzzer entries
#   tsan build     clang with ThreadSanitizer: the tests that drive threads
#   tests          the normal build's tests
#   asan tests     every test, and every libFuzzer entry for a short run
#   tsan tests     the threaded tests
#
# MIROVAN_STAGES (names without their "build"/"tests", comma-separated:
# checks,build,tidy,asan,tsan) runs only those; MIROVAN_QUICK=1 is
# checks,build,tidy. Each stage's tests run on a private virtual display;
# the two sanitizer stages run one after the other. A stage fails on a
# failed build, a failed test or any sanitizer report (sanitizers write
# their reports to files). The summary gives each stage's wall and CPU
# time, the total, and the compiler cache's hits.

stage_names=()
stage_results=()
stage_seconds=()
stage_cpu=()

# Sets children_cpu to the CPU seconds (user + system) of every child
# process that has ended so far. `times` reports on the shell that runs it,
# so this runs in the caller's shell, never in a command substitution.
children_cpu=0
read_children_cpu() {
    local user system record
    record="$(mktemp)"
    times >"$record"
    { read -r _ _ && read -r user system; } <"$record"
    rm -f "$record"
    children_cpu=$(/usr/bin/python3 -c 'import re, sys
def seconds(text):
    minutes, rest = re.fullmatch(r"(\d+)m([\d.]+)s", text).groups()
    return int(minutes) * 60 + float(rest)
print(round(seconds(sys.argv[1]) + seconds(sys.argv[2])))' "$user" "$system")
}

# Whether the comma-separated MIROVAN_STAGES (all when unset) names STAGE.
wanted() {
    local selection="${MIROVAN_STAGES:-checks,build,tidy,asan,tsan}"
    [[ "${MIROVAN_QUICK:-0}" == 1 && -z "${MIROVAN_STAGES:-}" ]] && selection="checks,build,tidy"
    [[ ",$selection," == *",$1,"* ]]
}

# Runs one stage and records its time and result; a failure is announced
# on its own line and returned.
run_stage() {
    local name="$1"
    shift
    local started=$SECONDS status=0 cpu_before
    read_children_cpu
    cpu_before=$children_cpu
    echo "=== stage $name"
    "$@" || status=$?
    read_children_cpu
    stage_names+=("$name")
    stage_seconds+=($((SECONDS - started)))
    stage_cpu+=($((children_cpu - cpu_before)))
    if ((status == 0)); then
        stage_results+=(passed)
    else
        stage_results+=(FAILED)
        echo "=== stage $name FAILED (exit status $status)" >&2
    fi
    return "$status"
}

# Where CTest's record of each test's time is kept between clones
# (MIROVAN_TEST_COSTS, or $XDG_CACHE_HOME/mirovan-test-costs, or
# ~/.cache/mirovan-test-costs), one file per build folder's name.
test_costs_folder() {
    echo "${MIROVAN_TEST_COSTS:-${XDG_CACHE_HOME:-$HOME/.cache}/mirovan-test-costs}"
}

# Runs a build's tests on private displays, one for each test running at
# once. Every test runs once: a test that needs the display or a device
# thread waits for it, so a failure is a fault to fix, never retried away.
# CTest starts the tests that took longest last time first, so a fresh
# clone's build folder gets the times of the last run on this machine: a
# long test started last would keep the other cores idle while it ends.
run_ctest() {
    local folder="$1"
    shift
    local record="$folder/Testing/Temporary/CTestCostData.txt"
    local kept
    kept="$(test_costs_folder)/$(basename "$folder").txt"
    if [[ ! -e "$record" && -e "$kept" ]]; then
        mkdir -p "$(dirname "$record")"
        cp "$kept" "$record"
    fi
    local status=0
    # The desktop's own sound server, when one runs, stays out of the
    # tests: its PCMs (ALSA's "default" is PipeWire's once pipewire-alsa
    # is installed) would join the device lists. Tests that need PipeWire
    # start their own (core/tests/support/PrivatePipeWire.h).
    local no_server
    no_server="$(mktemp -d)"
    # A test still running a minute before the timeout prints its threads'
    # stacks (scripts/test/hang_report.c) before it is stopped.
    (cd "$folder" && PIPEWIRE_RUNTIME_DIR="$no_server" PULSE_SERVER="unix:$no_server/none" \
        MIROVAN_HANG_REPORT_SECONDS=540 "$here/scripts/test/with_display.sh" --displays "$jobs" \
        ctest --output-on-failure --parallel "$jobs" --timeout 600 "$@") || status=$?
    rm -rf "$no_server"
    if [[ -e "$record" ]]; then
        mkdir -p "$(dirname "$kept")"
        cp "$record" "$kept"
    fi
    return "$status"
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
    # Leak checking is off here: system libraries (D-Bus, the GL driver
    # that Qt unloads before the check) leave blocks at exit on every GUI
    # test, and frames of unloaded modules cannot be suppressed by name.
    # The programs without windows and the fuzz entries turn it on
    # (MIROVAN_LEAK_CHECKED in CMakeLists.txt); lsan.supp names the
    # library leaks they meet.
    # ThreadSanitizer ignores what uninstrumented libraries (Qt, the GL
    # driver, D-Bus) do among their own threads: it cannot see their
    # synchronisation, and our own code is still checked wherever it runs.
    ASAN_OPTIONS="$common:detect_stack_use_after_return=1:detect_leaks=0" \
    LSAN_OPTIONS="suppressions=$here/scripts/test/lsan.supp:print_suppressions=0" \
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
        # Slowed down by a sanitizer among eight other sanitized tests, the
        # virtual devices' threads fall behind real time and the input can
        # reach the meters as silence for the whole wait, or lose blocks
        # that move a steady level: these tests measure levels in real
        # time, which the normal stage checks.
        excluded=(-E '^(ApplicationDelegateTest\.DefaultSetMeasuresTheVirtualInput|MeterKinds/SteadyToneRedrawTest|Tones/GoniometerToneRedrawTest)$')
        run_stage "$kind tests" run_sanitized_ctest "$build_dir-$kind" "${excluded[@]}" || true
    done
}

# Runs clang-tidy over every source of FOLDER's build (its compile
# commands and generated moc headers), each unit's findings cached by
# content; prints the findings and fails when there are any.
run_tidy() {
    /usr/bin/python3 "$here/scripts/test/tidy_cached.py" "$1" --jobs "$jobs"
}

# The compiler cache's counters, "hits misses", for the summary.
compiler_cache_counts() {
    command -v ccache >/dev/null || { echo "0 0"; return; }
    ccache --print-stats 2>/dev/null | awk -F'\t' '
        $1 == "direct_cache_hit" || $1 == "preprocessed_cache_hit" { hits += $2 }
        $1 == "cache_miss" { misses += $2 }
        END { print hits + 0, misses + 0 }'
}

print_stage_summary() {
    local index failed=0 wall=0 cpu=0 hits misses
    echo "=== summary (seconds)"
    printf '%-14s %6s %6s  %s\n' stage wall cpu result
    for index in "${!stage_names[@]}"; do
        printf '%-14s %6s %6s  %s\n' "${stage_names[index]}" "${stage_seconds[index]}" "${stage_cpu[index]}" \
            "${stage_results[index]}"
        wall=$((wall + stage_seconds[index]))
        cpu=$((cpu + stage_cpu[index]))
        [[ "${stage_results[index]}" == passed ]] || failed=1
    done
    printf '%-14s %6s %6s  on %s cores\n' total "$wall" "$cpu" "$jobs"
    read -r hits misses < <(compiler_cache_counts)
    hits=$((hits - cache_hits_before))
    misses=$((misses - cache_misses_before))
    if ((hits + misses > 0)); then
        echo "compiler cache: $hits hits, $misses misses ($((100 * hits / (hits + misses)))% hits)"
    fi
    return "$failed"
}

run_test_stages() {
    local clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    local sanitized_targets=(zepcore_tests zepcore_serial_tests zepcore_gui_tests mirovan_tests mirovan)
    local sanitized=() normal_built=0
    read -r cache_hits_before cache_misses_before < <(compiler_cache_counts)

    if wanted checks; then
        run_stage "checks" "$here/scripts/test/source_checks.sh" || true
    fi
    if wanted build || wanted tidy; then
        # The benchmarks are built, not run: a change that breaks one fails
        # here rather than when someone next measures.
        run_stage "build" configure_and_build "$build_dir" -DMIROVAN_TESTS=ON -DMIROVAN_BENCH=ON && normal_built=1
    fi
    if wanted asan; then
        run_stage "asan build" configure_and_build "$build_dir-asan" "${clang[@]}" -DMIROVAN_TESTS=ON \
            -DMIROVAN_SANITIZER=address,undefined -DMIROVAN_FUZZ=ON \
            -- "${sanitized_targets[@]}" mirovan_fuzzers && sanitized+=(asan)
    fi
    if wanted tsan; then
        run_stage "tsan build" configure_and_build "$build_dir-tsan" "${clang[@]}" -DMIROVAN_TESTS=ON \
            -DMIROVAN_SANITIZER=thread -- "${sanitized_targets[@]}" && sanitized+=(tsan)
    fi
    if ((normal_built)); then
        if wanted tidy; then
            run_stage "tidy" run_tidy "$build_dir" || true
        fi
        if wanted build; then
            run_stage "tests" run_ctest "$build_dir" || true
        fi
    fi
    if ((${#sanitized[@]})); then
        sanitized_tests "${sanitized[@]}"
    fi
    print_stage_summary
}
