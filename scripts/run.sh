#!/usr/bin/env bash
# Builds Tarvio in Release and starts it on the built-in simulated bus ("SIM").
# Without a display (no X11 or Wayland session) it runs the same search from
# the command line instead and prints the devices it found.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Build output goes to stderr: stdout carries only the program's result.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_TESTS=OFF >&2
cmake --build build/release >&2
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec build/release/src/app/tarvio --simulate "$@"
fi
echo "No display: searching the simulated bus from the command line instead." >&2
exec build/release/src/cli/tarvio-cli --port SIM scan --from 1 --to 10 "$@"
