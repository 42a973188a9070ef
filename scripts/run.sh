#!/usr/bin/env bash
# Builds the program and starts it in its program folder (build/program) with the embedded database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)" --target VORNA_WWW update
cd "$BUILD_DIR/program"
exec ./VORNA_WWW "$@"
