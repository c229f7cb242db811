#!/usr/bin/env bash
# The frame benchmark. For each judged scene (below) it runs the stand-in game in two copies
# of the game folder, with Chromaweavers.toy and without it, REPS times each (default 15,
# alternating, so that a slow spell of a shared machine falls on both), and prints the
# game's own measures: the mean frame time (QueryPerformanceCounter around each frame) and
# the time of one full-stage copy to the screen through XCopyBits (with the module, its
# presentation) and through the game's own copy routine. It also runs bench_frame_floor on
# the scene, in process, for the module's floor: the bytes its passes read and write per
# frame (its own counters) at the rate of a memcpy of one stage plane measured in that run.
# Judged on the medians, per scene:
#   - the module's added time per frame divided by that floor, at most 2;
#   - the added time itself, at most the scene's limit (1 ms on the benchmark scene);
#   - its full-stage presentation no slower than the game's own copy;
#   - the composition of a real frame's rectangles at most 1.5 times the cost per pixel of
#     the composition benchmark (scripts/bench.sh's stage), measured in the same run, on the
#     widest processor path this machine has (the narrower ones are printed forced).
# With the babies dressed (bench_clothed.scene beside bench.scene in each repetition), the
# added time is at most 1.15 times the added time unclothed, on the medians; with one of the
# dressed babies in the high chair (bench_seated.scene beside bench_clothed.scene), at most
# 1.25 times the added time of the dressed scene.
# Then the i686 kernels, each judged by its program: the snapshot and capture of one draw
# at most 5 times a memcpy of one plane (bench_frame_kernels), and a full-stage presentation
# against its memory floor (7 bytes a pixel at the memcpy rate of the same run, plus a plain
# BitBlt of the same DIB): at most 1.3 times on the AVX-512 path, 2.2 times on the AVX2 path
# (forced) and, on the SSE2 path (forced), no more than the SSE2 presentation measured before
# the wider paths (bench_present; each path this machine has). Last, the frames in which the
# module rewrites its status report, in a long scene that rewrites it often
# (bench_reports.scene, in process with the module by bench_report_frames): at the median at
# most 1.1 times the frames in which it does not, with the 99.9th percentile of each printed.
# Exits 2 when a target is missed.
#
#   scripts/frame_bench.sh            builds build/win32 first
#   BUILD=build/other scripts/frame_bench.sh   uses that tree as it is
#
# A further judged scene is one more `judge_scene` line at the end: its name, its scene
# file in game/scenes/, and its limit on the added time in ms (- for none).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine_game.sh
bench_tree
cmake --build "$BUILD" --target bench_frame_floor bench_frame_kernels bench_present \
    bench_report_frames >/dev/null
programs="$BUILD/tests/win32"
bench_folders
# The module is each of these programs: they run in the folder without it.
cp "$programs/bench_frame_floor.exe" "$programs/bench_report_frames.exe" "$work/without/"

reps=${REPS:-15}
verdicts=()

fail() {
    echo "$1 failed in $2:" >&2
    cat "$2/bench.err" >&2
    exit 1
}

run() {   # run FOLDER SCENE: the game's report lines of the scene
    (cd "$1" && wine Wigglings.exe "scenes/$2" > bench.out 2> bench.err) || fail "$2" "$1"
    tr -d '\r' < "$1/bench.out" | grep -E '^(Frames|Full-stage copy)'
}

floor_of() {   # floor_of SCENE: bench_frame_floor's report lines of the scene
    (cd "$work/without" && wine bench_frame_floor.exe "scenes/$1" > bench.out 2> bench.err) ||
        fail "bench_frame_floor $1" "$work/without"
    tr -d '\r' < "$work/without/bench.out" | grep -E '^(Module MB|Page checks|Memcpy|Floor|Composition|  [A-Z0-9-]+ path)'
}

frame_ms() { sed -n 's/.*mean frame time: \([0-9.]*\) ms.*/\1/p' <<<"$1"; }
copy_ms() { sed -n "s/.*XCopyBits \([0-9.]*\) ms, game's own copy \([0-9.]*\) ms.*/\1 \2/p" <<<"$1"; }

# judge WHAT VALUE LIMIT: one verdict line, VALUE at most LIMIT.
judge() {
    verdicts+=("$(awk -v w="$1" -v v="$2" -v l="$3" 'BEGIN { printf "%s: %.3f (target: at most %s): %s", w, v, l, v <= l ? "met" : "missed" }')")
}

# judge_scene NAME SCENE ADDED-LIMIT-MS|-
judge_scene() {
    local name=$1 scene=$2 limit=$3
    local added=() present=() own=()
    echo "== $name: $scene =="
    for ((i = 1; i <= reps; ++i)); do
        local without with p o
        without=$(run "$work/without" "$scene")
        with=$(run "$work/with" "$scene")
        echo "Repetition $i of $reps"
        echo "  Without Chromaweavers:"
        echo "$without" | sed 's/^/    /'
        echo "  With Chromaweavers:"
        echo "$with" | sed 's/^/    /'
        added+=("$(awk -v a="$(frame_ms "$without")" -v b="$(frame_ms "$with")" 'BEGIN { printf "%.3f", b - a }')")
        read -r p o <<<"$(copy_ms "$with")"
        present+=("$p")
        own+=("$o")
    done
    local floor_lines floor composition a
    floor_lines=$(floor_of "$scene")
    echo "Floor, in process:"
    echo "$floor_lines" | sed 's/^/  /'
    floor=$(sed -n 's/^Floor per frame: \([0-9.]*\) ms.*/\1/p' <<<"$floor_lines")
    composition=$(sed -n 's/^Composition per pixel: .*: \([0-9.]*\) times.*/\1/p' <<<"$floor_lines")
    a=$(median "${added[@]}")
    echo "Added per frame in each repetition (ms): ${added[*]}; median $a"
    judge "$name: added time per frame / floor ($a ms / $floor ms)" "$(awk -v a="$a" -v f="$floor" 'BEGIN { print a / f }')" 2
    [ "$limit" = - ] || judge "$name: added time per frame, ms" "$a" "$limit"
    judge "$name: full-stage presentation / the game's own copy" "$(awk -v p="$(median "${present[@]}")" -v o="$(median "${own[@]}")" 'BEGIN { print p / o }')" 1
    judge "$name: composition per pixel, a real frame / the composition benchmark" "$composition" 1.5
}

# judge_program WHAT PROGRAM: runs a Windows benchmark program that judges itself; each of
# its verdict lines becomes one.
judge_program() {
    local out status=0 line
    echo "== $1 =="
    out=$(wine "$programs/$2") || status=$?
    out=${out//$'\r'/}
    echo "$out"
    [ "$status" -le 2 ] || { echo "$2 failed" >&2; exit 1; }
    while IFS= read -r line; do verdicts+=("$line"); done < <(grep -E ': (met|missed)$' <<<"$out")
    [ "$status" -ne 1 ] || verdicts+=("$2: NOT MEASURED: missed")
}

# judge_in_game WHAT PROGRAM SCENE: runs a Windows benchmark program that judges itself and
# holds the module, in the game folder without it, on SCENE.
judge_in_game() {
    local out status=0
    echo "== $1: $3 =="
    out=$(cd "$work/without" && wine "$2" "scenes/$3") || status=$?
    out=${out//$'\r'/}
    echo "$out" | grep -v '^Toy '
    [ "$status" -eq 0 ] || [ "$status" -eq 2 ] || { echo "$2 failed" >&2; exit 1; }
    verdicts+=("$(grep -E ': (met|missed)$' <<<"$out" | tail -1)")
}

# judge_beside NAME BASE SCENE LIMIT: SCENE beside BASE, both with and without the module in
# every repetition, so that a slow spell falls on both alike; what the module adds to SCENE is
# at most LIMIT times what it adds to BASE, on the medians.
judge_beside() {
    local name=$1 base=$2 scene=$3 limit=$4
    local plain=() beside=() pw cw p c
    echo "== $name: $scene beside $base =="
    for ((i = 1; i <= reps; ++i)); do
        pw=$(frame_ms "$(run "$work/without" "$base")")
        cw=$(frame_ms "$(run "$work/without" "$scene")")
        p=$(frame_ms "$(run "$work/with" "$base")")
        c=$(frame_ms "$(run "$work/with" "$scene")")
        echo "Repetition $i of $reps: $base $pw / $p ms, $scene $cw / $c ms per frame (without / with)"
        plain+=("$(awk -v a="$pw" -v b="$p" 'BEGIN { printf "%.3f", b - a }')")
        beside+=("$(awk -v a="$cw" -v b="$c" 'BEGIN { printf "%.3f", b - a }')")
    done
    local a c2
    a=$(median "${plain[@]}")
    c2=$(median "${beside[@]}")
    echo "Added per frame in each repetition (ms), $base: ${plain[*]}; $scene: ${beside[*]}"
    judge "$name: added time per frame / $base's ($c2 ms / $a ms)" "$(awk -v c="$c2" -v a="$a" 'BEGIN { print c / a }')" "$limit"
}

judge_scene "Benchmark scene" bench.scene 1
judge_scene "Relay scene" bench_relay.scene -
judge_beside "Clothed scene" bench.scene bench_clothed.scene 1.15
judge_beside "Seated scene" bench_clothed.scene bench_seated.scene 1.25
judge_program "i686 kernels of one captured draw" bench_frame_kernels.exe
judge_program "Presentation against its memory floor" bench_present.exe
judge_in_game "Frames that rewrite the report" bench_report_frames.exe bench_reports.scene

echo "== Targets =="
printf '%s\n' "${verdicts[@]}"
if printf '%s\n' "${verdicts[@]}" | grep -q 'missed$'; then exit 2; fi
