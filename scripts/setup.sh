#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run the pack.
# Idempotent: packages already present are skipped, and apt is only called when one is missing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth
  googletest libgtest-dev libbenchmark-dev
  libstb-dev nlohmann-json3-dev zlib1g-dev libz-mingw-w64-dev
  libfmt-dev fonts-dejavu-core unzip zip ca-certificates
  python3 python3-pil
  nsis icoutils procps
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

# The mingw posix thread model gives std::thread and std::mutex; make it the default alternative.
for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-gcc; do
  if [ -x "/usr/bin/$tool-posix" ]; then
    $SUDO update-alternatives --set "$tool" "/usr/bin/$tool-posix" >/dev/null 2>&1 || true
  fi
done
echo "setup: done"
