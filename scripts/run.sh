#!/usr/bin/env bash
# Builds the program and starts it in its program folder (build/program) with the embedded database.
#
# By default this is a DEMONSTRATION set-up for a newcomer with no device and no service account:
# a simulated device (VORNA_DEVICE=simulator) and the stand-in calculation service on 127.0.0.1
# (login: any device number, password "demo1234"). To use a real device and the real service instead:
#     VORNA_DEMO=0 bash scripts/run.sh
# (and put the service's address in build/program/VORNA_install.ini under the key ServiceAddress).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$(nproc)" --target VORNA_WWW update calc-service
PROG="$(cd "$BUILD_DIR/program" && pwd)"
INSTALL_FILE="$PROG/VORNA_install.ini"
DEMO_MARK="# demonstration set-up"

if [ "${VORNA_DEMO:-1}" = "1" ]; then
  port=${VORNA_DEMO_PORT:-18443}
  "$BUILD_DIR/tools/calc-service/calc-service" --port "$port" --ca-out "$PROG/demo-ca.pem" \
    --password demo1234 > "$PROG/demo-service.log" 2>&1 &
  service_pid=$!
  trap 'kill $service_pid 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -s "$PROG/demo-ca.pem" ] && break; sleep 0.1; done
  chmod u+w "$INSTALL_FILE" 2>/dev/null || true
  printf '%s\r\n%s\r\n' \
    "$DEMO_MARK" "" \
    ServiceAddress "https://127.0.0.1:$port" \
    TrustedCaFile "$PROG/demo-ca.pem" > "$INSTALL_FILE"
  export VORNA_DEVICE=simulator
  echo "Demonstration set-up: simulated device, stand-in calculation service on 127.0.0.1:$port (password demo1234)."
  cd "$PROG"
  ./VORNA_WWW "$@"
else
  # Leave no demonstration address behind for the real set-up.
  if [ -f "$INSTALL_FILE" ] && head -n 1 "$INSTALL_FILE" | grep -q "^$DEMO_MARK"; then
    rm -f "$INSTALL_FILE"
  fi
  cd "$PROG"
  exec ./VORNA_WWW "$@"
fi
