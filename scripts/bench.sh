#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. Not part of CI.
#   scripts/bench.sh [BENCHMARK OPTIONS]   times the decoders over the meter corpus
#   scripts/bench.sh --callgrind           counts the full decoding's instructions per frame,
#                                          alone and with the JSON text decode --full prints
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if ! dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'install ok installed'; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libbenchmark-dev >&2
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_TESTS=OFF -DTARVIO_BENCH=ON >&2
if [[ "${1:-}" == "--callgrind" ]]; then
  if ! command -v valgrind >/dev/null; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq valgrind >&2
  fi
  cmake --build build/bench --target tarvio-fullcount >&2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  aim=$((48950 / 3))
  echo "aim: at most $aim instructions per frame (a third of 48,950)"
  for mode in "" --json; do
    valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/out" \
      build/bench/bench/tarvio-fullcount $mode >"$work/stdout" 2>"$work/stderr"
    decodings=$(awk '/^decodings/ {print $2}' "$work/stdout")
    instructions=$(awk '/^totals:/ {print $2}' "$work/out")
    perFrame=$((instructions / decodings))
    printf '%-50s %6d instructions per frame, %3d%% of the aim (%d decodings, %d instructions)\n' \
      "full decoding${mode:+ and its JSON text (decode --full)}:" "$perFrame" \
      $((100 * perFrame / aim)) "$decodings" "$instructions"
  done
  exit 0
fi
cmake --build build/bench --target tarvio-bench >&2
exec build/bench/bench/tarvio-bench "$@"
