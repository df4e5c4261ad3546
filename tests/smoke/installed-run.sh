#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the installed layout and runs the installed
# binary from there: it must find its resource folder (<prefix>/share/MarluneMac) on its own and
# sign in with the options file in it, then quit cleanly on SIGTERM.
#
#   installed-run.sh BUILD_DIR DRIVER [OPTIONS_FILE]
#     OPTIONS_FILE: what the build installs as its options file (MARLUNE_OPTIONS_FILE); empty
#     when it installs none, and the check puts one of its own into the installed folder.
set -euo pipefail
build="$1"
driver="$2"
options="${3:-}"

prefix="$(mktemp -d "${TMPDIR:-/tmp}/marlune-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
[ -x "$prefix/bin/MarluneMac" ] || fail "no executable $prefix/bin/MarluneMac"
[ -d "$prefix/share/MarluneMac" ] || fail "no resource folder $prefix/share/MarluneMac"
installed_options="$prefix/share/MarluneMac/GoogleService-Info.plist"

if [ -n "$options" ]; then
  cmp -s "$options" "$installed_options" || fail "$installed_options is not a copy of $options"
  api_key="$(sed -n 's:.*<key>API_KEY</key>[[:space:]]*<string>\([^<]*\)</string>.*:\1:p' "$options" | head -n 1)"
  [ -n "$api_key" ] || fail "no API_KEY on one line in $options"
else
  [ ! -e "$installed_options" ] || fail "an options file was installed though none was configured"
  api_key="installed-check-$$"
  cat >"$installed_options" <<PLIST
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>API_KEY</key><string>$api_key</string>
  <key>PROJECT_ID</key><string>demo-installed</string>
</dict>
</plist>
PLIST
fi

"$driver" installed --app "$prefix/bin/MarluneMac" --api-key "$api_key"
