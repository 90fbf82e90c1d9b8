#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/usr
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/tarvio bin/tarvio-cli bin/tarvio-sim \
         share/applications/org.tarvio.Tarvio.desktop \
         share/metainfo/org.tarvio.Tarvio.metainfo.xml \
         share/icons/hicolor/scalable/apps/org.tarvio.Tarvio.svg \
         share/icons/hicolor/16x16/apps/org.tarvio.Tarvio.png \
         share/icons/hicolor/256x256/apps/org.tarvio.Tarvio.png \
         share/man/man1/tarvio.1.gz share/man/man1/tarvio-cli.1.gz share/man/man1/tarvio-sim.1.gz \
         share/tarvio/networks/default.json share/doc/tarvio/UsrMan.pdf; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The menu entry starts the installed window; the manual it opens is a PDF.
grep -q '^Exec=tarvio$' "$prefix/share/applications/org.tarvio.Tarvio.desktop"
# (Each output is taken whole before it is searched: with pipefail, grep -q
# leaving a pipe early fails the writer with SIGPIPE now and then.)
[ "$(head -c 5 "$prefix/share/doc/tarvio/UsrMan.pdf")" = "%PDF-" ]
# The man page of the command line carries the program's own help.
grep -q 'orv dump FILE' <<<"$(gzip -dc "$prefix/share/man/man1/tarvio-cli.1.gz")"

grep -q '^tarvio-cli [0-9]' <<<"$("$prefix/bin/tarvio-cli" --version)"
grep -q '^tarvio-sim [0-9]' <<<"$("$prefix/bin/tarvio-sim" --version)"
grep -q '"Address":"5"' <<<"$("$prefix/bin/tarvio-cli" --port SIM --delay 300 scan --from 5 --to 5)"

# The installed window keeps its settings in the user's folder, never beside
# itself, even when it may write there (tests run as root).
unset TARVIO_HOME
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/config XDG_RUNTIME_DIR=$tmp/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$prefix/bin/tarvio" --screenshot "$tmp/window.png"
[ -s "$tmp/window.png" ] || { echo "no screenshot"; exit 1; }
[ -n "$(find "$XDG_CONFIG_HOME" -name '*.ini')" ] || { echo "no settings file in $XDG_CONFIG_HOME"; exit 1; }
extra=$(ls "$prefix/bin" | grep -v -x -e tarvio -e tarvio-cli -e tarvio-sim || true)
[ -z "$extra" ] || { echo "written beside the program: $extra"; exit 1; }
echo "installed program runs"
