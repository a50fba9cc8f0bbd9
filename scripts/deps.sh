#!/usr/bin/env bash
# Installs the Debian packages Vantelo builds and tests with, only those that are missing.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libssl-dev openssl libmimalloc-dev
  libwxgtk3.2-dev libwxgtk-webview3.2-dev
  libcairo2-dev libpango1.0-dev
  libpython3.11-dev python3.11
  xvfb xauth fonts-dejavu-core
  openbox x11-utils
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
