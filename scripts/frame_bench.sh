#!/usr/bin/env bash
# The frame benchmark: runs the stand-in game's benchmark scene (scenes/bench.scene: 800 x 600,
# four babies and four toys moving for 400 frames, then 200 copies of the whole stage to the
# screen) in two copies of the game folder, with Chromaweavers.toy and without it, REPS times
# each (default 5, alternating), and prints the game's own measures: the mean frame time
# (QueryPerformanceCounter around each frame) and the time of one full-stage copy to the
# screen through XCopyBits (with the module, its presentation) and through the game's own
# copy routine. It ends with the two targets (the module adds at most 1 ms per frame; its
# presentation is no slower than the game's copy), judged on the medians of the
# repetitions, and exits 2 when one is missed.
#
#   scripts/frame_bench.sh            builds build/win32 first
#   BUILD=build/other scripts/frame_bench.sh   uses that tree as it is
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${BUILD:-}" ]; then
    BUILD=build/win32
    scripts/install-deps.sh
    scripts/build.sh win32
fi
game="$BUILD/game"
[ -f "$game/Wigglings.exe" ] || { echo "no game folder in $game" >&2; exit 2; }
export WINEPREFIX="$PWD/$BUILD/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || wineboot -i

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$game" "$work/with"
cp -r "$game" "$work/without"
rm -f "$work/without/Resource/Toyz/Chromaweavers.toy"

run() {   # run FOLDER: the game's report lines of the benchmark scene
    (cd "$1" && wine Wigglings.exe scenes/bench.scene > bench.out 2> bench.err) || {
        echo "the benchmark scene failed in $1:" >&2
        cat "$1/bench.err" >&2
        exit 1
    }
    grep -E '^Frames:' "$1/bench.out"
    grep -E '^Full-stage copy' "$1/bench.out"
}

# Repetitions alternate between the two folders, so that a slow spell of this shared
# machine falls on both alike; the targets are judged on the medians.
reps=${REPS:-5}
frame_ms() { sed -n 's/.*mean frame time: \([0-9.]*\) ms.*/\1/p' <<<"$1"; }
copy_ms() { sed -n "s/.*XCopyBits \([0-9.]*\) ms, game's own copy \([0-9.]*\) ms.*/\1 \2/p" <<<"$1"; }
added=() present=() own=()
for ((i = 1; i <= reps; ++i)); do
    without=$(run "$work/without")
    with=$(run "$work/with")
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

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The targets: the module adds at most 1 ms to the mean frame time, and its presentation of
# the whole stage takes no longer than the game's own copy measured in the same runs.
echo "Added per frame in each repetition (ms): ${added[*]}"
verdict=$(awk -v a="$(median "${added[@]}")" -v p="$(median "${present[@]}")" -v o="$(median "${own[@]}")" 'BEGIN {
    printf "Chromaweavers adds %.3f ms per frame, median (target: at most 1 ms): %s\n", a, a <= 1 ? "met" : "missed"
    printf "Its full-stage presentation takes %.3f ms, the game'"'"'s own copy %.3f ms, medians: %s\n", p, o, p <= o ? "met" : "missed"
}')
echo "$verdict"

# The clothed scene (scenes/bench_clothed.scene: the same, its babies dressed, two garments
# each): what the module adds to it may be at most 1.25 times what it adds to the unclothed
# scene. Both scenes run side by side in each repetition, with and without the module, and
# the target is judged on the medians of this loop.
frames_of() { (cd "$1" && wine Wigglings.exe "scenes/$2.scene" | grep -E '^Frames:'); }
plain=() clothed=()
for ((i = 1; i <= reps; ++i)); do
    pw=$(frame_ms "$(frames_of "$work/without" bench)")
    cw=$(frame_ms "$(frames_of "$work/without" bench_clothed)")
    p=$(frame_ms "$(frames_of "$work/with" bench)")
    c=$(frame_ms "$(frames_of "$work/with" bench_clothed)")
    plain+=("$(awk -v a="$pw" -v b="$p" 'BEGIN { printf "%.3f", b - a }')")
    clothed+=("$(awk -v a="$cw" -v b="$c" 'BEGIN { printf "%.3f", b - a }')")
    echo "Clothed repetition $i of $reps: unclothed $pw / $p ms, clothed $cw / $c ms per frame (without / with)"
done
echo "Added per frame, unclothed and clothed, in each repetition (ms): ${plain[*]} / ${clothed[*]}"
clothed_verdict=$(awk -v c="$(median "${clothed[@]}")" -v a="$(median "${plain[@]}")" 'BEGIN {
    printf "With its babies clothed Chromaweavers adds %.3f ms per frame, %.2f times the %.3f ms it adds unclothed, medians (target: at most 1.25 times): %s\n", c, (a > 0 ? c / a : 0), a, (c <= 1.25 * a ? "met" : "missed")
}')
echo "$clothed_verdict"
if grep -q missed <<<"$verdict$clothed_verdict"; then exit 2; fi
