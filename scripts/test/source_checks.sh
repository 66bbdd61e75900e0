#!/bin/bash
# Checks of the source tree that need no build: the include direction of
# the layers. Run by the test command before anything is built.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
status=0
echo "-- layers"
/usr/bin/python3 "$here/scripts/test/check_layers.py" "$here" || status=1
exit "$status"
