#!/usr/bin/env bash
# Measures what the test command costs a new machine and a developer:
#   scripts/test/measure_cost.sh [CORES]
# Clones the committed tree into a fresh folder with empty caches (its own
# compiler cache and tidy cache), runs the test command there on CORES
# cores (all by default; taskset limits them and nproc follows), then
# changes one source file and runs it again. Each run prints the command's
# stage summary (wall and CPU seconds per stage, the total and the compiler
# cache's hits) and /usr/bin/time's figures for the whole run. The clone is
# removed afterwards; MIROVAN_MEASURE_KEEP=1 keeps it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cores="${1:-$(nproc)}"
folder="$(mktemp -d /tmp/mirovan-measure.XXXXXX)"
finish() {
    [[ "${MIROVAN_MEASURE_KEEP:-0}" == 1 ]] || rm -rf "$folder"
}
trap finish EXIT

git clone --quiet "$here" "$folder/mirovan"
export CCACHE_DIR="$folder/ccache" MIROVAN_TIDY_CACHE="$folder/tidy"
unset MIROVAN_STAGES MIROVAN_QUICK MIROVAN_TIDY_FULL

# measure NAME: one run of the test command in the clone.
measure() {
    local name="$1" log="$folder/$1.log" status=0
    echo "=== $name, $cores cores"
    (cd "$folder/mirovan" && /usr/bin/time -f "whole run: %e s wall, %U s user, %S s system" \
        taskset -c "0-$((cores - 1))" bash scripts/mirovan.sh test) >"$log" 2>&1 || status=$?
    sed -n '/^=== summary/,$p' "$log"
    grep '^whole run:' "$log" || true
    ((status == 0)) || echo "$name: the test command failed (exit status $status); its output is in $log"
    return 0
}

measure "fresh clone, empty caches"
# One source file changes as a developer's edit would change it.
echo "// measured change" >>"$folder/mirovan/core/source/foundation/ZEPError.cpp"
measure "after changing one source file"
