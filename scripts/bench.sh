#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
if ! dpkg-query -W -f='${Status}' libbenchmark-dev 2>/dev/null | grep -q 'install ok installed'; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libbenchmark-dev >&2
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_TESTS=OFF -DTARVIO_BENCH=ON >&2
cmake --build build/bench --target tarvio-bench >&2
exec build/bench/bench/tarvio-bench "$@"
