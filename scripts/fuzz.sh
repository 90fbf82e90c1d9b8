#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, and runs them one after the other, each for
# SECONDS (60 by default):
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# Each target starts from its seeds in tests/fuzz/corpus/TARGET (the decoders,
# the reply checks and the command line's decode also from the meter corpus
# in ../shared/corpus) and keeps the inputs that reach new code in
# build/fuzz/corpus/TARGET, so the next run goes on from there. A finding (a
# crash, a sanitizer report, a leak, an input that runs over 10 s, a failed
# property) is saved in build/fuzz/findings/TARGET with its log in
# build/fuzz/logs; the run goes on with the next target and fails at the end.
# One line per target tells executions, executions per second, coverage
# (edges and features) and the corpus kept.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(reply_check full_decoder device_file settings_file kvx_console entry_import
           sim_bus sim_network cli_args)
fi

scripts/deps.sh
# clang and its libFuzzer runtime, when missing.
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
fi

build=build/fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVIO_FUZZ=ON \
  "${launcher[@]}" >&2
cmake --build "$build" --target fuzz -j "$(nproc)" >&2

# The meter corpus's frames as bytes, for the targets that take a frame after
# their leading setting bytes (a frame on its own is one such input too).
meters=../shared/corpus/libmbus
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/frames" "$seeds/reply_check" "$seeds/full_decoder" "$seeds/cli_args"
if [ -d "$meters" ]; then
  n=0
  for hex in "$meters"/*-frames/*.hex; do
    n=$((n + 1))
    frame="$seeds/frames/$n"
    perl -0777 -ne 's/[^0-9A-Fa-f]//g; print pack("H*", $_)' "$hex" >"$frame"
    # reply_check: the read check, counters on, 3 digits, row 1, then the bytes.
    { printf '\x03\x03\x01\x00'; cat "$frame"; } >"$seeds/reply_check/$n"
    # full_decoder: one frame.
    { printf '\x00'; cat "$frame"; } >"$seeds/full_decoder/$n"
    # cli_args: "decode --full" and the frame as one hex argument.
    { printf '\x03'; tr -s ' \r\n' ' ' <"$hex"; } >"$seeds/cli_args/$n"
  done
fi

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/logs"
failed=()
printf '%-14s %8s %12s %10s %7s %8s %8s\n' target seconds executions "execs/s" cov ft corpus
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  log="$build/logs/$t.log"
  mkdir -p "$corpus" "$findings"
  dirs=("$corpus" "tests/fuzz/corpus/$t")
  [ -d "$seeds/$t" ] && dirs+=("$seeds/$t")
  status=ok
  if ! "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "${dirs[@]}" >"$log" 2>&1; then
    status="FINDING (see $log and $findings)"
    failed+=("$t")
  fi
  execs=$(awk '/stat::number_of_executed_units/ {print $NF}' "$log" | tail -n 1)
  rate=$(awk '/stat::average_exec_per_sec/ {print $NF}' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$last")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")
  units=$(find "$corpus" -type f | wc -l)
  printf '%-14s %8s %12s %10s %7s %8s %8s  %s\n' "$t" "$seconds" "${execs:--}" "${rate:--}" \
    "${cov:--}" "${ft:--}" "$units" "$status"
done

if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
