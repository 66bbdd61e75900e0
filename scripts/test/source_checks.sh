#!/bin/bash
# Checks of the source tree that need no build: the include direction of
# the layers and what each may use (cmake/Layers.txt; and the layer check's
# own tests) and the formatting of every C++ file. Run by the test command
# before anything is built. The layer check runs beside the formatting.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
status=0
layers="$(mktemp)"
trap 'rm -f "$layers"' EXIT
(
    layerStatus=0
    /usr/bin/python3 "$here/scripts/test/check_layers.py" "$here" || layerStatus=1
    /usr/bin/python3 "$here/scripts/test/check_layers_tests.py" --quiet || layerStatus=1
    exit "$layerStatus"
) >"$layers" 2>&1 &
checker=$!
echo "-- formatting (clang-format-14 -i <file> fixes a file)"
(cd "$here" && git ls-files -z -- '*.h' '*.cpp' | xargs -0 -n 64 -P 8 clang-format-14 --dry-run --Werror) || status=1
echo "-- layers"
wait "$checker" || status=1
cat "$layers"
exit "$status"
