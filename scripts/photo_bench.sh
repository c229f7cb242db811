#!/usr/bin/env bash
# The photo benchmarks, side by side in one run:
#  1. the photo composition kernel (wg26_photo_compose) on a 640 x 480 photo with four owners,
#     against a plain 8-bit to 24-bit colour-table conversion of the same photo measured in
#     the same run (bench/bench_photo.cpp, native); target: at least 0.85 times its rate, on
#     the widest processor path this machine has (the narrower ones are shown forced);
#  2. a whole camera call of the frame benchmark's scene (scenes/bench.scene: 800 x 600, four
#     babies, four toys and two props, after its 400 frames) photographing the whole stage,
#     100 calls timed by the game (scene command phototime), in two copies of the game folder,
#     with Chromaweavers.toy and without it, REPS times each (default 5, alternating);
#     target: with the module at most 3 times as long as without, on the medians.
# Exits 2 when a target is missed.
#
#   scripts/photo_bench.sh                      builds build/native and build/win32 first
#   BUILD=build/other scripts/photo_bench.sh    uses that win32 tree as it is
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine_game.sh
native=${BUILD_DIR:-build/native}
bench_tree
if [ ! -f "$native/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$native" -G Ninja >/dev/null
fi
cmake --build "$native" --target bench_photo

status=0
echo "== Photo composition kernel (native)"
"$native/bench/bench_photo" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true || status=$?
[ "$status" -le 2 ] || exit "$status"

echo
echo "== Camera call of the benchmark scene under Wine"
bench_folders
for folder in with without; do
    # The frame benchmark's scene, its closing copy timing replaced by the camera's.
    grep -v '^copytime' "$game/scenes/bench.scene" > "$work/$folder/scenes/photo_bench.scene"
    echo "phototime 100" >> "$work/$folder/scenes/photo_bench.scene"
done

run() {   # run FOLDER: the game's camera timing line
    (cd "$1" && wine Wigglings.exe scenes/photo_bench.scene > bench.out 2> bench.err) || {
        echo "the benchmark scene failed in $1:" >&2
        cat "$1/bench.err" >&2
        exit 1
    }
    grep -E '^Camera call' "$1/bench.out"
}
camera_ms() { sed -n 's/.*: \([0-9.]*\) ms (mean.*/\1/p' <<<"$1"; }

reps=${REPS:-5}
withs=() withouts=()
for ((i = 1; i <= reps; ++i)); do
    without=$(run "$work/without")
    with=$(run "$work/with")
    echo "Repetition $i of $reps"
    echo "  Without Chromaweavers: $without"
    echo "  With Chromaweavers:    $with"
    withouts+=("$(camera_ms "$without")")
    withs+=("$(camera_ms "$with")")
done

verdict=$(awk -v w="$(median "${withs[@]}")" -v o="$(median "${withouts[@]}")" 'BEGIN {
    printf "A camera call takes %.3f ms with Chromaweavers, %.3f ms without, medians: %.2f times (target: at most 3): %s\n", w, o, w / o, w <= 3 * o ? "met" : "missed"
}')
echo "$verdict"
if grep -q missed <<<"$verdict"; then status=2; fi
exit "$status"
