#!/usr/bin/env bash
# The test command: installs what is missing, builds both trees and runs every suite
# (native unit tests, fuzz targets for a bounded time, Windows tests under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh native
scripts/build.sh win32
jobs=$(nproc)
status=0
ctest --test-dir build/native --output-on-failure -j "$jobs" || status=1
ctest --test-dir build/win32 --output-on-failure -j "$jobs" || status=1
exit $status
