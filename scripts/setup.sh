#!/usr/bin/env bash
# Installs everything the project needs to build, run and test. Safe to run again:
# it installs only what is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  cmake ninja-build g++ pkg-config openssl
  qt6-base-dev qt6-base-dev-tools
  qcoro-qt6-dev
  libgrpc++-dev libabsl-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  qtkeychain-qt6-dev
  libicu-dev
  fonts-material-design-icons-iconfont
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libxcb1-dev
  xvfb xauth xdotool x11-utils dbus dbus-x11 gnome-keyring libsecret-tools
  openbox trayer desktop-file-utils librsvg2-bin
  nodejs
)

# With --fuzz also clang and its libFuzzer runtime, for the fuzz targets of tests/fuzz.
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

command -v npm >/dev/null || DEBIAN_FRONTEND=noninteractive ${sudo_cmd:-} apt-get install -y --no-install-recommends npm

# Test tool: the backend's local Auth emulator, pinned, in an ignored folder of the project.
tools="$here/.tools"
if [ ! -x "$tools/node_modules/.bin/firebase" ]; then
  mkdir -p "$tools"
  (cd "$tools" && npm install --no-audit --no-fund --loglevel=error firebase-tools@15.34.2)
fi
