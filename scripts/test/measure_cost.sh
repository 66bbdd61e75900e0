#!/usr/bin/env bash
# Measures what the test command costs a new machine and a developer:
#   scripts/test/measure_cost.sh [COLD_CORES [WARM_CORES]]
# Clones the committed tree into a fresh folder with empty caches (its own
# compiler cache, tidy cache and record of test times), runs the test
# command there on COLD_CORES cores (all by default; taskset limits them
# and nproc follows), then changes one source file and runs it again on
# WARM_CORES cores (as many as the first run by default). Each run prints
# the command's stage summary (wall and CPU seconds per stage, the total
# and the compiler cache's hits) and /usr/bin/time's figures for the whole
# run. The clone is removed afterwards unless a run failed;
# MIROVAN_MEASURE_KEEP=1 keeps it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cold_cores="${1:-$(nproc)}"
warm_cores="${2:-$cold_cores}"
folder="$(mktemp -d /tmp/mirovan-measure.XXXXXX)"
keep="${MIROVAN_MEASURE_KEEP:-0}"
finish() {
    [[ "$keep" == 1 ]] || rm -rf "$folder"
}
trap finish EXIT

git clone --quiet "$here" "$folder/mirovan"
export CCACHE_DIR="$folder/ccache" MIROVAN_TIDY_CACHE="$folder/tidy" MIROVAN_TEST_COSTS="$folder/test-costs"
unset MIROVAN_STAGES MIROVAN_QUICK MIROVAN_TIDY_FULL

# measure NAME CORES: one run of the test command in the clone.
measure() {
    local name="$1" cores="$2" log="$folder/run-$SECONDS.log" status=0
    echo "=== $name, $cores cores"
    (cd "$folder/mirovan" && /usr/bin/time -f "whole run: %e s wall, %U s user, %S s system" \
        taskset -c "0-$((cores - 1))" bash scripts/mirovan.sh test) >"$log" 2>&1 || status=$?
    # The summary, through the whole run's figures at the end.
    sed -n '/^=== summary/,$p' "$log"
    if ((status != 0)); then
        keep=1
        echo "$name: the test command failed (exit status $status); its output is in $log"
    fi
    return 0
}

measure "fresh clone, empty caches" "$cold_cores"
# One source file changes as a developer's edit would change it.
echo "// measured change" >>"$folder/mirovan/core/source/foundation/system/ZEPError.cpp"
measure "after changing one source file" "$warm_cores"
