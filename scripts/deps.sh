#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail

# The window runs its tests offscreen (qt6-qpa-plugins) in DejaVu Sans, which
# stands in for the window's own font.
# perl's pod2man makes the manual pages; the desktop's own validators check the
# menu entry and the AppStream metadata; file and dpkg-dev serve CPack.
# The MinGW-w64 cross compiler builds the Windows seams (scripts/windows-check.sh);
# Wine, which would also run their checks, is left out: that test is skipped
# where Wine is not installed.
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
          qt6-qpa-plugins fonts-dejavu-core libgl-dev libgtest-dev libgmock-dev clang-format
          perl desktop-file-utils appstream file dpkg-dev g++-mingw-w64-x86-64)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
