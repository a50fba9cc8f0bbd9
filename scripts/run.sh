#!/usr/bin/env bash
# Installs what is missing, builds the Release flavour and starts Vantelo.
set -euo pipefail
cd "$(dirname "$0")/.."
# VANTELO_PROGRAM names a program already built (the first-run test starts its own tree's): then
# nothing is installed or built.
if [ -z "${VANTELO_PROGRAM:-}" ]; then
  bash scripts/deps.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_TESTS=OFF
  cmake --build build/release --target vantelo
  VANTELO_PROGRAM=build/release/bin/vantelo
fi
# Without an argument the program opens the sample workspace the start-up wizard copied, once there
# is one (on the first start the wizard offers to copy it).
if [ $# -eq 0 ]; then
  sample="${XDG_DATA_HOME:-$HOME/.local/share}/Vantelo/Vantelo/SampleWorkspace.Kelmws"
  if [ -f "$sample" ]; then set -- "$sample"; fi
fi
exec "$VANTELO_PROGRAM" "$@"
