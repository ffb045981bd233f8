#!/usr/bin/env bash
# Makes the pictures of the operating manual (manual/images/*.png) from the program's own windows:
# builds lanhe_shots and runs it under Xvfb on demo data in a temporary program folder. Run it
# after a change to a screen the manual shows, look at the pictures and commit them.
#   tools/make-manual.sh [NAME...]   only the pictures named (e.g. bill goods-edit)
set -euo pipefail
cd "$(dirname "$0")/.."
command -v xvfb-run >/dev/null || { echo "make-manual: xvfb-run is missing (bash tools/install-deps.sh)" >&2; exit 1; }
[ -f build/build.ninja ] || [ -f build/Makefile ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target lanhe_shots -j2 >/dev/null
start=$(date +%s)
env -u QT_QPA_PLATFORM LANHE_MANUAL="$PWD/manual" \
  xvfb-run -a -s "-screen 0 1366x768x24" build/lanhe_shots --out manual/images "$@"
echo "make-manual: $(find manual/images -name '*.png' | wc -l) pictures, $(du -sh manual/images | cut -f1), $(( $(date +%s) - start )) s"
