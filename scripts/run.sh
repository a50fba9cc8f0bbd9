#!/usr/bin/env bash
# Installs what is missing, builds the Release flavour and starts Vantelo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTELO_TESTS=OFF
cmake --build build/release --target vantelo
exec build/release/bin/vantelo "$@"
