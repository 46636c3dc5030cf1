#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR): the targets given, or else everything.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
