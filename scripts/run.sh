#!/usr/bin/env bash
# Builds Tarvio in Release and runs it on the built-in simulated bus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_TESTS=OFF >/dev/null
cmake --build build/release
exec build/release/src/cli/tarvio-cli --port SIM scan --from 1 --to 10 "$@"
