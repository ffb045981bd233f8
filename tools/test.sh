#!/usr/bin/env bash
# Sets up, builds and runs every test (offscreen; each test makes its own temporary program folder),
# then the Debian package's test. The server tests run against a private Firebird server started
# here and stopped at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/install-deps.sh"
bash "$here/tools/check_layers.sh"
bash "$here/tools/build.sh"
export LANHE_TEST_SERVER_ENV="$(mktemp /tmp/lanhe-test-server.XXXXXX.env)"
trap 'bash "$here/tools/test-server.sh" stop "$LANHE_TEST_SERVER_ENV"' EXIT
bash "$here/tools/test-server.sh" start "$LANHE_TEST_SERVER_ENV"
cd "$here/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure
# The Debian package: built, checked, installed, started, removed (the tests above use build/).
bash "$here/tools/test-package.sh"
