#!/usr/bin/env bash
# The whole-scene reference check over any range of seeds: each seed's scene runs in the
# stand-in game with the module, and every screen pixel over the stage (and every photo
# pixel) is compared with the colour its last writer's palette gives it. Prints each failing
# seed with the game's message and the path of its scene file, which is kept.
#
#   scripts/reference_check.sh FIRST-LAST [JOBS]     e.g. scripts/reference_check.sh 1-500
#   BUILD=build/other scripts/reference_check.sh ... uses that win32 tree as it is
# Exits 0 when every scene passed, 1 when one failed, 2 on wrong arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/wine_game.sh
range=${1:-}
if [[ ! "$range" =~ ^([0-9]+)-([0-9]+)$ ]] || [ "${BASH_REMATCH[1]}" -gt "${BASH_REMATCH[2]}" ]; then
    echo "usage: scripts/reference_check.sh FIRST-LAST [JOBS]" >&2
    exit 2
fi
first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
jobs=${2:-$(nproc)}
bench_tree
cmake --build "$BUILD" --target reference_check
wine_env "$BUILD"
work="$BUILD/test-games/reference_${first}_${last}"
wine "$BUILD/tests/win32/reference_check.exe" "$BUILD/game" "$work" "$first" "$last" "$jobs"
