# shellcheck shell=bash
# Sourced, from the repository folder, by the scripts that run the stand-in game under Wine
# (demo.sh, frame_bench.sh, photo_bench.sh).

# wine_env TREE: the environment for the Wine prefix of the win32 tree TREE, made when it is
# missing; no debug output, and no installer offered.
wine_env() {
    export WINEPREFIX="$PWD/$1/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    [ -d "$WINEPREFIX" ] || wineboot -i
}

# bench_tree: without BUILD, installs what is missing and builds build/win32, which becomes
# BUILD; with BUILD, uses that win32 tree as it is.
bench_tree() {
    if [ -z "${BUILD:-}" ]; then
        BUILD=build/win32
        scripts/install-deps.sh
        scripts/build.sh win32
    fi
}

# bench_folders: the Wine environment for BUILD, and two copies of its game folder ($game)
# in a temporary folder $work, removed when the script exits: $work/with, and
# $work/without, which lacks Chromaweavers.toy.
bench_folders() {
    game="$BUILD/game"
    [ -f "$game/Wigglings.exe" ] || { echo "no game folder in $game" >&2; exit 2; }
    wine_env "$BUILD"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp -r "$game" "$work/with"
    cp -r "$game" "$work/without"
    rm -f "$work/without/Resource/Toyz/Chromaweavers.toy"
}

# median NUMBER...: their median (the mean of the middle two for an even count).
median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
