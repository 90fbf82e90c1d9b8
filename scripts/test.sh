#!/usr/bin/env bash
# Builds with warnings as errors and AddressSanitizer + UndefinedBehaviorSanitizer,
# runs every test, then builds the plain Release configuration too, so that a
# Release-only break cannot land.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVIO_SANITIZE=ON
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build/asan --output-on-failure -j "$jobs"

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_TESTS=ON
cmake --build build/release -j "$jobs"
