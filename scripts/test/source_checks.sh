#!/bin/bash
# Checks of the source tree that need no build: the include direction of
# the layers (and the layer check's own tests) and the formatting of every
# C++ file. Run by the test command before anything is built.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
status=0
echo "-- layers"
/usr/bin/python3 "$here/scripts/test/check_layers.py" "$here" || status=1
/usr/bin/python3 "$here/scripts/test/check_layers_tests.py" --quiet || status=1
echo "-- formatting (clang-format-14 -i <file> fixes a file)"
(cd "$here" && git ls-files -z -- '*.h' '*.cpp' | xargs -0 -n 64 -P 8 clang-format-14 --dry-run --Werror) || status=1
exit "$status"
