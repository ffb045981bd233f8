#!/usr/bin/env bash
# Sets up, builds and runs every test (offscreen; each test makes its own temporary program folder).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/install-deps.sh"
bash "$here/tools/check_layers.sh"
bash "$here/tools/build.sh"
cd "$here/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure
