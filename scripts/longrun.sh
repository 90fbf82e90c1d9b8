#!/usr/bin/env bash
# Long runs with the real clock, to see that memory and CPU stay flat. Not part
# of CI; it takes about (DELAY_MS × 1000 + IDLE_SECONDS) seconds.
#
#   scripts/longrun.sh [DELAY_MS] [IDLE_SECONDS]
#
# 1. tarvio-cli of build/asan (AddressSanitizer and UBSan) searches all 250
#    addresses and then reads 250 rows on SIM at 9600 Bd with the response
#    delay DELAY_MS (default 200, the shortest step at which every device of
#    the network answers whole: the longest reply, 117 bytes, takes 134 ms),
#    on a network of 250 devices (every tenth one of the maker's counters).
# 2. The window of build/release (build/asan when there is none) runs
#    offscreen on SIM with the port open, idle, for IDLE_SECONDS (default 600).
#
# For each run: the resident memory (VmRSS) and the CPU time the process used
# (user + system, in clock ticks of /proc) at its first and last sample, and
# the largest memory seen, sampled once a second (once a minute when idle).
set -euo pipefail
cd "$(dirname "$0")/.."
delay=${1:-200}
idle=${2:-600}
cli=build/asan/src/cli/tarvio-cli
window=build/release/src/app/tarvio
[ -x "$window" ] || window=build/asan/src/app/tarvio
[ -x "$cli" ] || { echo "longrun: build $cli first (scripts/test.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
net="$work/network.json"
{
  printf '{"devices": [\n'
  for a in $(seq 1 250); do
    if ((a % 10 == 0)); then
      printf '  {"kind": "counter", "address": %d, "id": "%08d", "version": "0x11", "total": %d}' \
        "$a" $((57000000 + a)) $((a * 3))
    else
      printf '  {"kind": "meter", "address": %d, "id": "%08d", "manufacturer": "ABC", "medium": 4, "energy_kwh": %d}' \
        "$a" $((31000000 + a)) $((a * 7))
    fi
    ((a < 250)) && printf ',\n'
  done
  printf '\n]}\n'
} >"$net"

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || true; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || true; }

# Runs the command in the background and samples it every $1 seconds until it
# ends; prints the samples to $2 as "seconds rss_kB cpu_ticks progress".
sample() {
  local every=$1 out=$2 pid=$3 log=$4 start=$SECONDS
  : >"$out"
  while kill -0 "$pid" 2>/dev/null; do
    local r t p
    r=$(rss "$pid")
    t=$(ticks "$pid")
    p=$(grep -cE '^(Testing device|Reading device)' "$log" 2>/dev/null || true)
    [ -n "$r" ] && echo "$((SECONDS - start)) $r $t $p" >>"$out"
    sleep "$every"
  done
}

report() {
  local name=$1 samples=$2
  awk -v name="$name" '
    NR == 1 || (first == "" && $4 > 0) { if ($4 > 0) first = $0; if (NR == 1) head = $0 }
    { last = $0; if ($2 > max) max = $2 }
    END {
      if (first == "") first = head
      split(first, f); split(last, l)
      printf "%-22s first sample: %6d kB %6d ticks (step %d, %d s)   last: %6d kB %6d ticks (step %d, %d s)   peak %6d kB\n",
             name, f[2], f[3], f[4], f[1], l[2], l[3], l[4], l[1], max
    }' "$samples"
}

# AddressSanitizer keeps freed memory in a quarantine of up to 256 MB, which
# would read as growth; without it the resident memory is the program's own.
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
addresses=$(seq -s, 1 250)
for job in scan read; do
  if [ "$job" = scan ]; then
    args=(scan --from 1 --to 250)
  else
    args=(read --addresses "$addresses")
  fi
  TARVIO_HOME="$work" "$cli" --port SIM --baud 9600 --delay "$delay" --network "$net" "${args[@]}" \
    >"$work/$job.json" 2>"$work/$job.log" &
  pid=$!
  sample 1 "$work/$job.samples" "$pid" "$work/$job.log"
  code=0
  wait "$pid" || code=$?
  found=$(grep -o '"Address"' "$work/$job.json" | wc -l)
  report "$job (exit $code, $found rows)" "$work/$job.samples"
done

QT_QPA_PLATFORM=offscreen TARVIO_HOME="$work" "$window" --simulate >"$work/window.log" 2>&1 &
pid=$!
( sleep "$idle"; kill "$pid" ) &
sample 60 "$work/window.samples" "$pid" /dev/null
wait "$pid" || true
report "window idle ${idle}s" "$work/window.samples"
echo "window samples (s, kB, ticks):"
awk '{print "  " $1, $2, $3}' "$work/window.samples"
