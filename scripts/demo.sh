#!/usr/bin/env bash
# The main command: builds the module and the stand-in game folder, runs the demo scene
# with the module loaded, and leaves the screen images (PNG when ImageMagick is installed,
# else BMP), the trace and the log in out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh win32
out=out/demo
rm -rf "$out"; mkdir -p "$out"
game=build/win32/game
export WINEPREFIX="$PWD/build/win32/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "$WINEPREFIX" ] || wineboot -i
rm -f "$game"/Chromaweavers_startup.txt "$game"/Chromaweavers.log "$game"/demo_*.bmp
(cd "$game" && wine Wigglings.exe scenes/demo.scene)
cp "$game"/Chromaweavers_startup.txt "$game"/Chromaweavers.log "$out"/
for f in "$game"/demo_*.bmp; do
  [ -e "$f" ] || continue
  # PNG when ImageMagick is installed (some machines have a convert that is not it), else BMP.
  if convert -version 2>/dev/null | grep -q ImageMagick; then
    convert "$f" "$out/$(basename "${f%.bmp}").png"
  else
    cp "$f" "$out"/
  fi
  rm -f "$f"
done
echo "demo output in $out:"; ls -1 "$out"
