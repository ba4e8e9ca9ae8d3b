#!/usr/bin/env bash
# Every header under engine/ game/ content/ app/ must compile on its own: a header that leans on
# what its includer happened to include first breaks the next file that includes it.
# Each header gets a one-line .cpp that includes only it, compiled with -fsyntax-only and the
# flags of a source in its own folder from the build's compile_commands.json (else of a source
# of its layer), so it sees only what its library sees.
# Usage: scripts/check_headers.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
db=$build/compile_commands.json
[ -f "$db" ] || { echo "check_headers: $db missing (configure the build first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
find engine game content app -name '*.h' | sort > "$work/headers"

# For each header folder, the compiler and flags of one source there (or of its layer), without
# its input, output and dependency options: $work/flags/<folder with / as _>, NUL-separated.
mkdir "$work/flags"
python3 - "$db" "$root" "$work" <<'PY'
import json, os, shlex, sys
db, root, work = sys.argv[1:]
by_dir = {}
for e in json.load(open(db)):
    src = os.path.relpath(e["file"], root)
    if src.startswith(".."):
        continue
    args = e.get("arguments") or shlex.split(e["command"])
    out, skip = [], False
    for a in args:
        if skip: skip = False; continue
        if a in ("-o", "-MF", "-MT", "-MQ"): skip = True; continue
        if a in ("-c", e["file"]) or a.startswith("-MD") or a.startswith("-MM"): continue
        out.append(a)
    by_dir.setdefault(os.path.dirname(src), out)
missing = []
for h in open(os.path.join(work, "headers")).read().split():
    d = os.path.dirname(h)
    flags = by_dir.get(d) or next((f for k, f in sorted(by_dir.items()) if k.split("/")[0] == d.split("/")[0]), None)
    if flags is None:
        missing.append(h); continue
    with open(os.path.join(work, "flags", d.replace("/", "_")), "w") as f:
        f.write("".join(a + "\0" for a in flags))
if missing:
    sys.exit("no compile command for the folder of " + ", ".join(missing))
PY

check_one() {
    local header=$1 work=$2
    local tu="$work/$(echo "$header" | tr '/.' '__').cpp"
    local dir
    dir=$(dirname "$header")
    local cmd
    mapfile -d '' -t cmd < "$work/flags/${dir//\//_}"
    printf '#include "%s"\n' "$header" > "$tu"
    if ! out=$("${cmd[@]}" -fsyntax-only "$tu" 2>&1); then
        printf 'FAIL %s\n%s\n' "$header" "$out"
        return 1
    fi
}
export -f check_one

status=0
xargs -a "$work/headers" -P "$(nproc)" -I{} bash -c 'check_one "$@"' _ {} "$work" || status=1
count=$(wc -l < "$work/headers")
if [ $status -ne 0 ]; then
    echo "check_headers: some of $count headers do not compile on their own" >&2
    exit 1
fi
echo "check_headers: all $count headers compile on their own"
