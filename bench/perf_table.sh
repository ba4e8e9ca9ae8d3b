#!/bin/bash
# The performance table: every figure from one command. Windowed rows run under Xvfb with Mesa's
# software rasterizer (llvmpipe); headless rows pin the game to one core.
#   bash bench/perf_table.sh [BUILD_DIR]     (default: build)
set -u
build=${1:-build}
game=$build/wrenchway
[ -x "$game" ] || { echo "build first: make build"; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
core=$(( $(nproc) - 1 ))
field() { python3 -c "import json,sys; j=json.load(open('$1')); print(eval(sys.argv[1]))" "$2"; }

echo "== headless mission, simulated s per wall s; peak memory"
taskset -c $core "$build/mission_bench" --benchmark_counters_tabular=true 2>/dev/null | grep BM_

echo "== physics step, yard scene: ours beside plain Bullet's raycast vehicle (same binary)"
taskset -c $core "$build/physics_bench" --benchmark_filter='Step' --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median"

echo "== committed preference write (per-write percentiles in us)"
"$build/prefs_bench" --benchmark_filter=Write --benchmark_counters_tabular=true 2>/dev/null | grep BM_

run_window() {  # name, then the game's arguments
    local name=$1; shift
    local d="$out/$name"; mkdir -p "$d"
    LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=${LP_NUM_THREADS:-6} \
        xvfb-run -a -s "-screen 0 1280x720x24" "$game" --window 1280x720 --data-dir "$d" --report "$d/r.json" "$@" \
        >/dev/null 2>&1
    if [ ! -f "$d/r.json" ]; then echo "$name: no report"; return; fi
    printf "%-22s fps %6.1f  frame p50 %5.1f ms  p99 %5.1f ms  cpu p50 %5.1f ms  peak %6.1f MB  splash %s s  menu %s s\n" "$name" \
        "$(field "$d/r.json" "j['frame_ms']['fps']")" "$(field "$d/r.json" "j['frame_ms']['p50']")" \
        "$(field "$d/r.json" "j['frame_ms']['p99']")" "$(field "$d/r.json" "j['frame_ms_cpu_main']['p50']")" \
        "$(field "$d/r.json" "j['peak_rss_mb']")" "$(field "$d/r.json" "j['startup']['first_splash_frame_s']")" \
        "$(field "$d/r.json" "j['startup']['first_menu_frame_s']")"
}

echo "== windowed, 1280x720, llvmpipe"
run_window mission --autoplay --mode 1 --level 1 --seconds 25
run_window menu --seconds 12
run_window garage --seconds 12 'wrenchway://garage?car_2'
run_window start_to_menu --autoplay --missions 1 --seconds 3

echo "== headless peak memory"
d="$out/headless"; mkdir -p "$d"
taskset -c $core "$game" --headless --autoplay --mode 3 --level 9 --data-dir "$d" --report "$d/r.json" >/dev/null 2>&1
echo "headless mode 3 level 9: peak $(field "$d/r.json" "j['peak_rss_mb']") MB, $(field "$d/r.json" "round(j['simulated_seconds']/j['wall_seconds'])")x real time"
