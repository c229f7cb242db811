#!/usr/bin/env bash
# The main command: builds the module and the stand-in game folder, runs the check tool
# over that folder, runs the demo scene with the module loaded, and leaves the screen
# images (PNG), the trace, the log, the check's findings and its palette pictures in
# out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh win32
out=out/demo
rm -rf "$out"; mkdir -p "$out"
game=build/win32/game
. scripts/wine_game.sh
wine_env build/win32
rm -f "$game"/Chromaweavers_startup.txt "$game"/Chromaweavers.log "$game"/demo_*.bmp
# What the module will do in the folder, and why (exit 1: the sample data holds problems
# on purpose, two babies of one name and a palette that is missing).
status=0
wine build/win32/Chromaweavers-check.exe "$game" --pictures "$out/palettes" > "$out/check.txt" || status=$?
[ "$status" -le 1 ] || { echo "demo: the check tool failed ($status)" >&2; exit 1; }
(cd "$game" && wine Wigglings.exe scenes/demo.scene)
cp "$game"/Chromaweavers_startup.txt "$game"/Chromaweavers.log "$out"/
for f in "$game"/demo_*.bmp; do
  [ -e "$f" ] || continue
  build/win32/bmp_to_png "$f" "$out/$(basename "${f%.bmp}").png"
  rm -f "$f"
done
echo "demo output in $out:"; ls -1 "$out"
