#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the system.
# Safe to run again: packages already present are skipped.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-ibase libqt6opengl6-dev
  qt6-charts-dev qt6-serialport-dev qt6-connectivity-dev
  libgl1-mesa-dev libxkbcommon-dev
  firebird3.0-server-core firebird3.0-utils firebird-dev libfbclient2
  libssl-dev zlib1g-dev libqpdf-dev qpdf poppler-utils
  chromium xvfb imagemagick
  libgtest-dev libbenchmark-dev
  fonts-dejavu-core fonts-noto-core fonts-noto-cjk
  openssl ca-certificates locales
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
