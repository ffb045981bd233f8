#!/usr/bin/env bash
# Sets up and starts the program. Its program folder (settings, data, layouts) is ~/lanhe
# unless LANHE_HOME names another; the first start creates a ready account set there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bash "$here/tools/install-deps.sh"
bash "$here/tools/build.sh"
export LANHE_HOME="${LANHE_HOME:-$HOME/lanhe}"
mkdir -p "$LANHE_HOME"
exec "$here/build/lanhe" "$@"
