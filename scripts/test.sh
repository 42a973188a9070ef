#!/usr/bin/env bash
# Builds everything and runs every test. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VORNA_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j"$(nproc)"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}
# The fuzz targets over their seed corpora and briefly beyond, when clang is here (install-deps adds it).
if command -v clang++ >/dev/null; then
  bash scripts/fuzz.sh --check "${FUZZ_SECONDS:-5}"
fi
