#!/usr/bin/env bash
# Whole-process figures of the application binary, run under an X server of its own against the
# local backend, paired, with its events in the database:
#   - resident memory (VmRSS) once the list of EVENTS events (default 50) has arrived;
#   - CPU time (utime + stime) and wake-ups (context switches of every thread, by thread name)
#     over IDLE seconds (default 60) with the panel closed (opened and closed by clicks on its
#     status item, in a status area the driver plays on its own bus).
#
#   bench/process-figures.sh [EVENTS [IDLE]]
# Builds what it needs in ${MARLUNE_BUILD_DIR:-build}; the Auth emulator comes from .tools.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MARLUNE_BUILD_DIR:-$here/build}"
events="${1:-50}"
idle="${2:-60}"

cmake -S "$here" -B "$build" -G Ninja >/dev/null
ninja -C "$build" MarluneMac marlune-app-driver >/dev/null

echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
MARLUNE_TOOLS_DIR="${MARLUNE_TOOLS_DIR:-$here/.tools}" \
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  "$build/tests/smoke/marlune-app-driver" figures --app "$build/MarluneMac/MarluneMac" \
  --events "$events" --idle-seconds "$idle" 2>/dev/null
echo "Load average after:  $(cut -d' ' -f1-3 /proc/loadavg)"
