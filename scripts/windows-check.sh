#!/usr/bin/env bash
# Builds the Windows seams with the MinGW-w64 cross compiler (Debian's
# g++-mingw-w64-x86-64), where no Qt for Windows can be built:
#  - the Win32 files without Qt (serial port, registry autostart value, program
#    file) are compiled with warnings as errors and linked with
#    tests/win32/Win32Check.cpp into win32-check.exe, so that an unresolved
#    symbol shows;
#  - the Qt adapters that only a Windows build compiles (Win32Link, the Windows
#    branches of Autostart, Platform and PortNames, the command line's choice
#    of SystemLinkFactory) are checked for syntax with _WIN32 set, against this
#    machine's Qt headers: a check of our code, not of a Qt for Windows.
# With --run, win32-check.exe then runs under Wine when Wine is installed, and
# with --sim also against the simulated bus of tarvio-sim --pty as COM9.
#
#   scripts/windows-check.sh [--no-build] [--run] [--sim PATH/tarvio-sim] [OUTDIR]
#
# OUTDIR defaults to build/windows-check. Exit status 77 (a skipped test to
# ctest) when the cross compiler, or for --run Wine, is not installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

build=1
run=0
sim=""
out="$root/build/windows-check"
while (($#)); do
  case "$1" in
    --no-build) build=0 ;;
    --run) run=1 ;;
    --sim) sim=$2; shift ;;
    -*) echo "windows-check: unknown option $1" >&2; exit 2 ;;
    *) out=$1 ;;
  esac
  shift
done
mkdir -p "$out"

cxx=x86_64-w64-mingw32-g++
flags=(-std=c++20 -Wall -Wextra -Wpedantic -Werror -I"$root/src")
# Plain C++ and <windows.h>: these files must never need Qt.
qt_free=(src/serial/win32/CommPath.cpp src/serial/win32/Win32Comm.cpp
         src/app/settings/win32/RegistryAutostart.cpp src/core/win32/ProgramFolder.cpp
         tests/win32/Win32Check.cpp)
adapters=(src/serial/Win32Link.cpp src/app/settings/Autostart.cpp src/core/Platform.cpp
          src/serial/PortNames.cpp src/cli/CliSupport.cpp)

if ((build)); then
  if ! command -v "$cxx" >/dev/null; then
    echo "windows-check: $cxx is not installed (scripts/deps.sh installs it)" >&2
    exit 77
  fi
  objects=()
  for source in "${qt_free[@]}"; do
    object="$out/$(basename "${source%.cpp}").o"
    "$cxx" "${flags[@]}" -c "$root/$source" -o "$object"
    objects+=("$object")
  done
  # Static, so that it runs without MinGW's own DLLs beside it.
  "$cxx" -static -o "$out/win32-check.exe" "${objects[@]}"
  echo "windows-check: built $out/win32-check.exe"

  qt=$(pkg-config --variable=includedir Qt6Core 2>/dev/null || true)
  if [ -n "$qt" ] && [ -d "$qt/QtCore" ]; then
    for source in "${adapters[@]}"; do
      "$cxx" "${flags[@]}" -fsyntax-only -isystem "$qt" -isystem "$qt/QtCore" \
        -DTARVIO_VERSION='"0"' "$root/$source"
    done
    echo "windows-check: the Qt adapters compile for Windows"
  else
    echo "windows-check: no Qt 6 headers found; the Qt adapters were not checked" >&2
  fi
fi

((run)) || exit 0
if [ ! -f "$out/win32-check.exe" ]; then
  echo "windows-check: $out/win32-check.exe was not built" >&2
  exit 77
fi
wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || [ ! -x /usr/lib/wine/wineserver64 ] || wineserver=/usr/lib/wine/wineserver64
if [ -z "$wine" ]; then
  echo "windows-check: Wine is not installed; win32-check.exe was not run" >&2
  exit 77
fi

# A prefix of our own beside the program; no Mono or Gecko is wanted.
export WINEPREFIX="$out/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
sim_pid=""
cleanup() {
  [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
  # Lets the prefix's server end by itself, so that nothing stays behind.
  [ -z "$wineserver" ] || "$wineserver" -w 2>/dev/null || true
}
trap cleanup EXIT

args=()
if [ -n "$sim" ]; then
  # The prefix first, for its dosdevices folder, where COM9 is mapped to the
  # simulator's terminal.
  "$wine" wineboot --init >/dev/null 2>&1
  "$sim" --pty >"$out/sim.out" 2>"$out/sim.err" &
  sim_pid=$!
  pty=""
  for _ in $(seq 100); do
    pty=$(head -n 1 "$out/sim.out")
    [ -z "$pty" ] || break
    sleep 0.1
  done
  [ -n "$pty" ] || { echo "windows-check: tarvio-sim gave no terminal" >&2; exit 1; }
  ln -sfn "$pty" "$WINEPREFIX/dosdevices/com9"
  args=(--port COM9)
fi
"$wine" "$out/win32-check.exe" "${args[@]}"
