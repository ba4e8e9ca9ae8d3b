#!/bin/bash
# Every level played headless by the autopilot, one line each: rings, stars, tasks, cash, frames and
# simulated seconds. A speed-up must leave this output unchanged: diff it before and after.
#   bash bench/mission_outcomes.sh [BUILD_DIR] > outcomes.txt
set -u
build=${1:-build}
game=${GAME:-$build/wrenchway}
[ -x "$game" ] || { echo "build first: make build" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for mode in 1 2 3; do
    for level in $(seq 1 10); do
        d="$out/$mode-$level"; mkdir -p "$d"
        "$game" --headless --autoplay --mode $mode --level $level --data-dir "$d" --report "$d/r.json" >/dev/null 2>&1
        python3 - "$d/r.json" "$mode" "$level" <<'PY'
import json, sys
path, mode, level = sys.argv[1:]
try:
    j = json.load(open(path))
except Exception as e:
    print(f"mode {mode} level {level}: no report ({e})"); sys.exit()
m = [f"{x['outcome']} rings {x['rings']} stars {x['stars']} tasks {x['tasks']} cash {x['cash_after']} sim {x['simulated_seconds']}"
     for x in j.get("missions", [])]
print(f"mode {mode} level {level}: frames {j['frames']} sim {j['simulated_seconds']} | " + "; ".join(m))
PY
    done
done
