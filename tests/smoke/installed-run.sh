#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks the installed layout (the binary, the
# resource folder, a valid desktop entry and the icon in the hicolor theme) and runs the installed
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

# The desktop entry, valid, starting the installed binary, with the installed icon.
entries=("$prefix"/share/applications/*.desktop)
[ -f "${entries[0]}" ] || fail "no desktop entry in $prefix/share/applications"
[ ${#entries[@]} -eq 1 ] || fail "more than one desktop entry: ${entries[*]}"
entry="${entries[0]}"
desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
grep -qx "Exec=$prefix/bin/MarluneMac" "$entry" || fail "$entry does not start $prefix/bin/MarluneMac"
icon="$(sed -n 's/^Icon=//p' "$entry")"
[ "$icon.desktop" = "$(basename "$entry")" ] || fail "the icon ($icon) is not named like the desktop entry"
hicolor="$prefix/share/icons/hicolor"
grep -q "<svg" "$hicolor/scalable/apps/$icon.svg" || fail "no scalable icon $hicolor/scalable/apps/$icon.svg"
for size in 16 32 48 64 128 256; do
  png="$hicolor/${size}x${size}/apps/$icon.png"
  [ -f "$png" ] || fail "no $png"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  dimensions="$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')"
  expected="0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))"
  [ "$dimensions" = "$expected" ] || fail "$png is not $size x $size (bytes: $dimensions)"
done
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
