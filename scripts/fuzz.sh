#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs each for a while.
#   bash scripts/fuzz.sh [seconds]        each target for [seconds] (default 60), new inputs kept in
#                                         the build folder, crash inputs under tests/fuzz/found/
#   bash scripts/fuzz.sh --check [seconds] the seed corpus once, then each target briefly (default 5 s);
#                                         what the test command runs
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
seconds=${1:-$([ $check = 1 ] && echo 5 || echo 60)}
case "$seconds" in ''|*[!0-9]*) echo "usage: $0 [--check] [seconds]" >&2; exit 2 ;; esac

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVORNA_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$BUILD_DIR" --target vorna_fuzz -j"$(nproc)"

found=$PWD/tests/fuzz/found
mkdir -p "$found"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
failed=()
for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  exe=$BUILD_DIR/tests/fuzz/$name
  work=$BUILD_DIR/fuzz-corpus/$name
  mkdir -p "$work"
  echo "== $name: ${seconds}s"
  if [ $check = 1 ]; then
    # Every seed first, then a short run from them; nothing is written into the source tree but crashes.
    if ! "$exe" -runs=0 -artifact_prefix="$found/$name-" "$seeds" 2>"$work.log" ||
       ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$found/$name-" \
            "$work" "$seeds" 2>>"$work.log"; then
      tail -40 "$work.log" >&2
      failed+=("$name")
    fi
  else
    if ! "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
         -artifact_prefix="$found/$name-" "$work" "$seeds"; then
      failed+=("$name")
    fi
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]} (inputs under tests/fuzz/found/)" >&2
  exit 1
fi
echo "all fuzz targets passed"
