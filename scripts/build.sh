#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh win32|native
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  win32)  cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake >/dev/null ;;
  native) CC=clang CXX=clang++ cmake -S . -B build/native -G Ninja >/dev/null ;;
  *) echo "usage: scripts/build.sh win32|native" >&2; exit 2 ;;
esac
cmake --build "build/$1"
