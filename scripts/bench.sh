#!/usr/bin/env bash
# Builds and runs every benchmark program (one per subsystem under bench/), one after another.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVORNA_BENCH=ON >/dev/null
cmake --build build --target bench
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 VORNA_PROGRAM_DIR="$PWD/build/program"
for b in $(find build/bench -type f -name 'bench_*' -perm -u+x | sort); do
  echo "== $b"
  "$b" "$@"
done
