#!/usr/bin/env bash
# The demonstration (./run demo): tools/demo.sh BUILD_DIR [--seconds N] [--headless]
# See tools/demo/demo.py for what it starts.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/demo/demo.py" "$@"
