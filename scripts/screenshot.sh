#!/usr/bin/env bash
# Builds Tarvio (Release) and saves a picture of its window, started on the
# simulated bus with the port open, as docs/screenshots/main.png (or the file
# given). Further arguments go to tarvio: with --concentrator the picture shows
# the KORVEX tab (scripts/screenshot.sh docs/screenshots/korvex.png
# --concentrator). The window draws itself offscreen and grabs its own
# picture, so no display or X server is needed.
#
# scripts/screenshot.sh --manual makes the user manual's pictures instead
# (docs/manual/screenshots/): a search, a read, secondary addressing,
# programming, the record view, the concentrator's tab and the search by
# secondary address, each worked through the window's own buttons.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_TESTS=OFF >&2

if [ "${1:-}" = "--manual" ]; then
  cmake --build build/release --target tarvio-manual-shots >&2
  home="$(mktemp -d)"
  trap 'rm -rf "$home"' EXIT
  QT_QPA_PLATFORM=offscreen TARVIO_HOME="$home" \
    build/release/docs/manual/tarvio-manual-shots docs/manual/screenshots
  exit
fi

cmake --build build/release --target tarvio >&2

out="${1:-docs/screenshots/main.png}"
mkdir -p "$(dirname "$out")"
# An empty program folder: the picture shows a first start.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
QT_QPA_PLATFORM=offscreen TARVIO_HOME="$home" \
  build/release/src/app/tarvio --simulate "${@:2}" --screenshot "$out"
echo "$out"
