#!/bin/bash
# The performance table: every figure from one command. Windowed rows run under Xvfb with Mesa's
# software rasterizer (llvmpipe); headless rows pin the game to one core.
#   bash bench/perf_table.sh [BUILD_DIR] [ROW...]   (default: build, every row)
# ROW: mission physics prefs windowed startup memory
set -u
build=${1:-build}
shift || true
rows=${*:-mission physics prefs windowed startup memory}
want() { [[ " $rows " == *" $1 "* ]]; }
game=$build/wrenchway
[ -x "$game" ] || { echo "build first: make build"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
core=$(( $(nproc) - 1 ))
field() { python3 -c "import json,sys; j=json.load(open('$1')); print(eval(sys.argv[1]))" "$2"; }

if want mission; then
echo "== headless mission, simulated s per wall s; peak memory"
taskset -c $core "$build/mission_bench" --benchmark_counters_tabular=true 2>/dev/null | grep BM_
fi

if want physics; then
echo "== physics step, yard scene: ours beside plain Bullet's raycast vehicle (same binary)"
taskset -c $core "$build/physics_bench" --benchmark_filter='Step' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median"
fi

if want prefs; then
echo "== committed preference write (per-write percentiles in us)"
"$build/prefs_bench" --benchmark_filter=Write --benchmark_counters_tabular=true 2>/dev/null | grep BM_
fi

run_window() {  # name, the scene whose own frames are shown ("" for the whole run), then the game's arguments
    local name=$1 scene=$2; shift 2
    local d="$out/$name"; mkdir -p "$d"
    LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=${LP_NUM_THREADS:-6} \
        xvfb-run -a -s "-screen 0 1280x720x24" "$game" --window 1280x720 --data-dir "$d" --report "$d/r.json" "$@" \
        >/dev/null 2>&1
    if [ ! -f "$d/r.json" ]; then echo "$name: no report"; return; fi
    python3 - "$d/r.json" "$name" "$scene" <<'PY'
import json, sys
path, name, scene = sys.argv[1:]
j = json.load(open(path))
if scene:
    s = j.get("frame_ms_by_scene", {}).get(scene)
    if not s or not s["frame_ms"]["count"]:
        print(f"{name}: the run never reached {scene}"); sys.exit()
    f, c = s["frame_ms"], s["frame_ms_cpu_main"]
    extra = "  all threads %5.1f ms/frame  (%s only: %.1f s of frames, load %s ms)" % (
        s["frame_ms_cpu_process"]["mean"], scene, f["count"] * f["mean"] / 1000, "/".join("%.0f" % x for x in s["load_ms"]))
else:
    f, c, extra = j["frame_ms"], j["frame_ms_cpu_main"], ""
print("%-22s fps %6.1f  frame p50 %5.1f ms  p99 %5.1f ms  cpu p50 %5.1f ms  peak %6.1f MB%s" %
      (name, f["fps"], f["p50"], f["p99"], c["p50"], j["peak_rss_mb"], extra))
PY
}

if want windowed; then
echo "== windowed, 1280x720, llvmpipe"
# Attract mode reaches the mission after the splash and the menu (~8-10 s); the row counts only
# the mission's own frames, 30 s of them or so (mode 1 level 1 lasts ~42 s). Menu and garage rows
# likewise count the menu scene's frames, not the splash's.
run_window mission GamePlay --autoplay --mode 1 --level 1 --seconds 40
run_window menu MainMenu --seconds 12
run_window garage MainMenu --seconds 12 'wrenchway://garage?car_2'
fi

# Start-up: the player taps the splash the moment it shows (bench/tap_when_shown.py, through the X
# server). One data folder for all runs, so every start after the first is a returning player's;
# the first run (a first start: the save is created) is shown apart. Medians of the rest.
if want startup; then
echo "== start-up, 1280x720, llvmpipe: s from the process start to the first splash / menu frame"
d="$out/startup"; mkdir -p "$d"
runs=${STARTUP_RUNS:-7}
for i in $(seq 0 "$runs"); do
    LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=${LP_NUM_THREADS:-6} \
        xvfb-run -a -s "-screen 0 1280x720x24" bash -c 'python3 "$0" & exec "$@"' "$(dirname "$0")/tap_when_shown.py" \
        "$game" --window 1280x720 --data-dir "$d" --report "$d/r$i.json" --seconds 2 >/dev/null 2>&1
done
python3 - "$d" "$runs" <<'PY'
import json, statistics, sys
d, runs = sys.argv[1], int(sys.argv[2])
keys = ["first_splash_frame_s", "first_menu_frame_s", "first_splash_frame_main_cpu_s", "first_menu_frame_main_cpu_s"]
def times(i):
    s = json.load(open(f"{d}/r{i}.json"))["startup"]
    return [s[k] for k in keys]
def show(label, rows):
    med = [statistics.median(r[k] for r in rows) for k in range(4)]
    print("%-26s splash %.3f s  menu %.3f s  (main thread's processor time: %.3f / %.3f s)" % (label, *med))
first = times(0)
if None not in first:
    show("first start:", [first])
later = [times(i) for i in range(1, runs + 1)]
if any(None in t for t in later):
    print("a tap missed the splash (no menu within 2 s)")
later = [t for t in later if None not in t]
if later:
    show("returning (median of %d):" % len(later), later)
PY
fi

if want memory; then
echo "== headless peak memory"
d="$out/headless"; mkdir -p "$d"
taskset -c $core "$game" --headless --autoplay --mode 3 --level 9 --data-dir "$d" --report "$d/r.json" >/dev/null 2>&1
echo "headless mode 3 level 9: peak $(field "$d/r.json" "j['peak_rss_mb']") MB, $(field "$d/r.json" "round(j['simulated_seconds']/j['wall_seconds'])")x real time"
fi
