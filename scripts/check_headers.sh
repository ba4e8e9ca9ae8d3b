#!/usr/bin/env bash
# Every header under engine/ game/ content/ app/ must compile on its own: a header that leans on
# what its includer happened to include first breaks the next file that includes it.
# Each header gets a one-line .cpp that includes only it, compiled with -fsyntax-only and the
# flags of app/app.cpp from the build's compile_commands.json (the app sees every include path).
# Usage: scripts/check_headers.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
db=$build/compile_commands.json
[ -f "$db" ] || { echo "check_headers: $db missing (configure the build first)" >&2; exit 2; }

# The compiler and flags of one app source, without its input, output and dependency options.
mapfile -d '' -t cmd < <(python3 - "$db" "$root/app/app.cpp" <<'PY'
import json, shlex, sys
db, src = sys.argv[1], sys.argv[2]
for e in json.load(open(db)):
    if e["file"] == src:
        args = e.get("arguments") or shlex.split(e["command"])
        out, skip = [], False
        for a in args:
            if skip: skip = False; continue
            if a in ("-o", "-MF", "-MT", "-MQ"): skip = True; continue
            if a in ("-c", src) or a.startswith("-MD") or a.startswith("-MM"): continue
            out.append(a)
        sys.stdout.write("".join(a + "\0" for a in out))
        break
else:
    sys.exit("no compile command for " + src)
PY
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find engine game content app -name '*.h' | sort > "$work/headers"

check_one() {
    local header=$1 work=$2; shift 2
    local tu="$work/$(echo "$header" | tr '/.' '__').cpp"
    printf '#include "%s"\n' "$header" > "$tu"
    if ! out=$("$@" -fsyntax-only "$tu" 2>&1); then
        printf 'FAIL %s\n%s\n' "$header" "$out"
        return 1
    fi
}
export -f check_one

status=0
xargs -a "$work/headers" -P "$(nproc)" -I{} bash -c 'check_one "$@"' _ {} "$work" "${cmd[@]}" || status=1
count=$(wc -l < "$work/headers")
if [ $status -ne 0 ]; then
    echo "check_headers: some of $count headers do not compile on their own" >&2
    exit 1
fi
echo "check_headers: all $count headers compile on their own"
