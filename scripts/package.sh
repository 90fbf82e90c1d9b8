#!/usr/bin/env bash
# Builds the Debian package (Release, installed under /usr): build/package/tarvio_VERSION_ARCH.deb
#   apt-get install ./build/package/tarvio_*.deb      apt-get remove tarvio
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIO_TESTS=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build/package -j "$(nproc)"
(cd build/package && cpack -G DEB)
ls build/package/tarvio_*.deb
