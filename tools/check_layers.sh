#!/usr/bin/env bash
# Includes point down the layers only: core <- db <- forms <- pages <- app.
# Reads every '#include "folder/..."' under src/ and fails naming each include that points up.
set -euo pipefail
cd "$(dirname "$0")/../src"
rank() {
  case "$1" in
    core) echo 0 ;;
    db) echo 1 ;;
    forms) echo 2 ;;
    baseinfo|bills|receipts|queries|printing|admin) echo 3 ;;
    app) echo 4 ;;
    server) echo 3 ;;
    *) echo -1 ;;
  esac
}
bad=0
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}; rest=${rest#*:}
  target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$rest")
  header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$rest")
  from=${file%%/*}
  # the input-code table builds into the ground floor though it lives with the base information
  [ "$header" = "baseinfo/InputCode.h" ] && continue
  rf=$(rank "$from"); rt=$(rank "$target")
  [ "$rt" -lt 0 ] && continue
  if [ "$rf" -lt 0 ]; then
    echo "layers: $file: folder '$from' has no place in the layers"; bad=1; continue
  fi
  if [ "$rt" -gt "$rf" ] || { [ "$rt" -eq "$rf" ] && [ "$rf" -eq 3 ] && [ "$from" != "$target" ]; }; then
    echo "layers: $file includes \"$header\", which points up (or across pages)"; bad=1
  fi
done < <(grep -rn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z]+/' --include='*.h' --include='*.cpp' .  | sed 's#^\./##')
if [ "$bad" -ne 0 ]; then
  echo "layers: includes must point down: core <- db <- forms <- baseinfo, bills, receipts, queries, printing, admin, server <- app"
  exit 1
fi
echo "layers: all includes point down"
