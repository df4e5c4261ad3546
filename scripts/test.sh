#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test through CTest, inside a private
# session bus with an unlocked secret store, with the user's own settings out of reach.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/runtime" "$scratch/config" "$scratch/data"
chmod 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export MARLUNE_TOOLS_DIR="$here/.tools"
export QT_QPA_PLATFORM=offscreen

dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
  ctest --test-dir build --output-on-failure -j "$(nproc)" "$@"
' sh "$@"
