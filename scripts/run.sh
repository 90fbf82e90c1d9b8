#!/usr/bin/env bash
# Builds Tarvio in Release and runs it on the built-in simulated bus.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Build output goes to stderr: stdout carries only the program's result.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_TESTS=OFF >&2
cmake --build build/release >&2
exec build/release/src/cli/tarvio-cli --port SIM scan --from 1 --to 10 "$@"
