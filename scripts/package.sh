#!/usr/bin/env bash
# The release archive: builds the win32 tree and packs out/Chromaweavers-<version>-win32.zip
# with CPack (ZIP), laid out as a player unpacks it over the game folder
# (Resource\Toyz\Chromaweavers.toy, two sample palettes in Resource\Palettes\, the tools,
# the guides and the licence in Chromaweavers\).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh win32
mkdir -p out
cpack --config build/win32/CPackConfig.cmake -B out >/dev/null
rm -rf out/_CPack_Packages
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' build/win32/CPackConfig.cmake)
echo "out/$name.zip"
