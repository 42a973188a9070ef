#!/usr/bin/env bash
# Builds the program and starts it with the embedded database.
#
# By default this is a DEMONSTRATION set-up for a newcomer with no device and no service account:
# a simulated device (VORNA_DEVICE=simulator) and the stand-in calculation service on 127.0.0.1
# (login: any device number, password "demo1234"). The demonstration runs from a folder of its own,
# build/demo, with its own installation file, settings and database; it never writes into the
# program folder build/program. To use a real device and the real service instead, put the
# service's address under the key ServiceAddress in build/program/VORNA_install.ini and run
#     VORNA_DEMO=0 bash scripts/run.sh
# which says the address in force first, and warns when it is the built-in one. One demonstration runs
# at a time: a second start while one runs says so and ends with status 1, touching nothing.
#
# VORNA_NO_BUILD=1 skips the package check and the build and starts what the build folder holds.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ "${VORNA_NO_BUILD:-0}" != "1" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target VORNA_WWW update calc-service service-address
fi
PROG="$(cd "$BUILD_DIR/program" && pwd)"
DEMO_MARK="# demonstration set-up"

# The installation file as an earlier version of this script wrote it into the program folder for
# a demonstration, with the address of port $2.
old_demo_file() {
  printf '%s\r\n%s\r\n' "$DEMO_MARK" "" ServiceAddress "https://127.0.0.1:$2" TrustedCaFile "$1/demo-ca.pem"
}

# Says which calculation service address the program in folder $1 will use; warns when it is the
# built-in one, which no real service answers.
report_service_address() {
  local tool="$BUILD_DIR/tools/service-address/service-address" out address source
  if [ ! -x "$tool" ] || ! out=$("$tool" "$1"); then
    echo "Cannot tell which calculation service address is in force (no $tool)." >&2
    return 0
  fi
  address=$(printf '%s\n' "$out" | sed -n 1p)
  source=$(printf '%s\n' "$out" | sed -n 2p)
  echo "Calculation service address in force: $address (from: $source)."
  if [ "$source" = "built-in" ]; then
    echo "WARNING: $1/VORNA_install.ini names no service address, so the program uses the built-in one," \
      "which no real service answers. Put the address under the key ServiceAddress (the key on one line," \
      "the address on the next)." >&2
  fi
}

if [ "${VORNA_DEMO:-1}" = "1" ]; then
  mkdir -p "$BUILD_DIR/demo"
  DEMO="$(cd "$BUILD_DIR/demo" && pwd)"
  # One demonstration at a time: a second would replace the files the running one works with. The
  # lock is this script's alone (its children get no copy), so it ends when the script does.
  exec 9>>"$DEMO/demo.lock"
  if ! flock -n 9; then
    echo "A demonstration is already running from $DEMO; close it before starting another." >&2
    exit 1
  fi
  # A copy of the program as built (a running demonstration keeps its own file, and a rebuild is not
  # held up by it); the database is made once from the file as shipped, so the demonstration's
  # patients stay its own.
  for f in VORNA_WWW update; do
    if ! cmp -s "$PROG/$f" "$DEMO/$f"; then
      rm -f "$DEMO/$f"
      cp -p "$PROG/$f" "$DEMO/$f"
    fi
  done
  if [ ! -e "$DEMO/PATIENTWWW_2.FDB" ]; then
    cp "$BUILD_DIR/schema/PATIENTWWW_2.FDB" "$DEMO/PATIENTWWW_2.FDB"
    chmod u+w "$DEMO/PATIENTWWW_2.FDB"
  fi

  # Any free port: a second demonstration or another program may hold a fixed one.
  rm -f "$DEMO/demo-ca.pem" "$DEMO/demo-service.log"
  "$BUILD_DIR/tools/calc-service/calc-service" --port "${VORNA_DEMO_PORT:-0}" --ca-out "$DEMO/demo-ca.pem" \
    --password demo1234 > "$DEMO/demo-service.log" 2>&1 9>&- &
  service_pid=$!
  trap 'kill $service_pid 2>/dev/null || true' EXIT
  port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^port \([0-9][0-9]*\)$/\1/p' "$DEMO/demo-service.log")
    if [ -n "$port" ] || ! kill -0 "$service_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "The stand-in calculation service did not start:" >&2
    cat "$DEMO/demo-service.log" >&2
    exit 1
  fi
  # The demonstration's own installation file, written afresh at every demonstration start.
  rm -f "$DEMO/VORNA_install.ini"
  printf '%s\r\n%s\r\n' \
    "$DEMO_MARK" "" \
    ServiceAddress "https://127.0.0.1:$port" \
    TrustedCaFile "$DEMO/demo-ca.pem" > "$DEMO/VORNA_install.ini"
  export VORNA_DEVICE=simulator
  echo "Demonstration set-up in $DEMO: simulated device, stand-in calculation service on 127.0.0.1:$port (password demo1234)."
  cd "$DEMO"
  ./VORNA_WWW "$@" 9>&-
else
  # Only a file an earlier demonstration start left exactly as it wrote it goes; one the operator
  # changed is theirs and stays.
  INSTALL_FILE="$PROG/VORNA_install.ini"
  if [ -f "$INSTALL_FILE" ]; then
    old_port=$(sed -n '4s/^https:\/\/127\.0\.0\.1:\([0-9][0-9]*\)\r$/\1/p' "$INSTALL_FILE")
    if [ -n "$old_port" ] && cmp -s "$INSTALL_FILE" <(old_demo_file "$PROG" "$old_port"); then
      rm -f "$INSTALL_FILE"
    fi
  fi
  report_service_address "$PROG"
  cd "$PROG"
  exec ./VORNA_WWW "$@"
fi
