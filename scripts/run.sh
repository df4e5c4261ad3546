#!/usr/bin/env bash
# Sets up the machine, builds the application and starts it.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target MarluneMac
exec build/MarluneMac/MarluneMac "$@"
