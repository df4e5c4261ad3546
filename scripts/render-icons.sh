#!/usr/bin/env bash
# Renders the application's icon (MarluneMac/desktop/icon.svg) into the PNG sizes kept beside it,
# which the build compiles in and installs. Run it after changing the SVG; needs rsvg-convert
# (librsvg2-bin, installed by scripts/setup.sh).
set -euo pipefail
folder="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/MarluneMac/desktop"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" "$folder/icon.svg" --output "$folder/icon-$size.png"
done
