#!/usr/bin/env bash
# Pictures of the main pages for the README, taken from the real window on a virtual X display:
# the end-to-end road's first start fills a program folder (patient, measurement, both calculations),
# then the program starts again on it under Xvfb and each page is captured with ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target tst_road

out="$PWD/docs/screenshots"
mkdir -p "$out"
work=$(mktemp -d)
display=${SCREENSHOT_DISPLAY:-:97}
Xvfb "$display" -screen 0 1280x860x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cp build/schema/PATIENTWWW_2.FDB "$work/"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

QT_QPA_PLATFORM=offscreen build/tests/e2e/tst_road --phase first --folder "$work" --port "$port"
DISPLAY="$display" QT_QPA_PLATFORM=xcb build/tests/e2e/tst_road --phase pictures --folder "$work" --port "$port" \
  --pictures "$out"
ls -l "$out"
