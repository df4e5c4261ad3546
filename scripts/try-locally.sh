#!/usr/bin/env bash
# Runs the application against a backend of its own on 127.0.0.1: the Auth emulator, the local
# Listen service with its in-memory database, and the local pairing function.
#
#   scripts/try-locally.sh [--code CODE]
#       Builds, starts the backend, prints the pairing code and launches the application.
#       Everything it started stops when the application quits (or on Ctrl-C).
#   scripts/try-locally.sh write-event [--shared] [--type push|feed|widget|unknown] TITLE [BODY]
#       From a second terminal: writes an event for the paired user into the running backend.
#
# The application runs with settings of its own in a temporary folder, so a local try never
# touches the settings of a real installation.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MARLUNE_BUILD_DIR:-$here/build}"
backend_program="$build/tools/localbackend/marlune-local-backend"
state_file="${XDG_RUNTIME_DIR:-${TMPDIR:-/tmp}}/marlune-try-locally-$(id -u).state"
project=demo-marlune

state_value() {
  sed -n "s/^$1=//p" "$state_file"
}

if [ "${1:-}" = write-event ]; then
  shift
  if [ ! -f "$state_file" ]; then
    echo "No local backend is running; start scripts/try-locally.sh first." >&2
    exit 1
  fi
  exec "$backend_program" write-event --control "$(state_value MARLUNE_LOCAL_BACKEND_CONTROL)" "$@"
fi

code_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --code) code_args=(--code "$2"); shift 2 ;;
    *) echo "Unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
  esac
done

if [ -f "$state_file" ]; then
  echo "A local backend seems to be running already ($state_file): stop it first," >&2
  echo "or remove that file if nothing is running." >&2
  exit 1
fi

firebase="${MARLUNE_TOOLS_DIR:-$here/.tools}/node_modules/.bin/firebase"
if [ ! -x "$firebase" ]; then
  echo "The Auth emulator is not installed at $firebase (run scripts/setup.sh)." >&2
  exit 1
fi

echo "Building ..."
cmake -S "$here" -B "$build" -G Ninja >/dev/null
ninja -C "$build" MarluneMac marlune-local-backend

work="$(mktemp -d "${TMPDIR:-/tmp}/marlune-try-locally.XXXXXX")"
emulator_pid=""
backend_pid=""
app_pid=""
cleanup() {
  trap - EXIT INT TERM
  # The emulator runs in a process group of its own (setsid), with the Java and node
  # processes it starts.
  [ -n "$emulator_pid" ] && kill -TERM -- "-$emulator_pid" 2>/dev/null || true
  [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null || true
  [ -n "$backend_pid" ] && kill -TERM "$backend_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$state_file"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Three ports that were free a moment ago: the Auth emulator, its hub and its logging emulator.
read -r auth_port hub_port logging_port < <(node -e '
  const net = require("net");
  const take = () => new Promise((ok) => { const s = net.createServer(); s.listen(0, "127.0.0.1", () => ok(s)); });
  Promise.all([take(), take(), take()]).then((servers) => {
    console.log(servers.map((s) => s.address().port).join(" "));
    servers.forEach((s) => s.close());
  });')

port_answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

wait_for() { # seconds, description, command...
  local seconds="$1" what="$2"
  shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  echo "$what did not come up." >&2
  return 1
}

mkdir -p "$work/emulator/home" "$work/emulator/tmp" "$work/emulator/config" "$work/app/config" "$work/app/data"
cat >"$work/emulator/firebase.json" <<EOF
{
  "emulators": {
    "auth": {"host": "127.0.0.1", "port": $auth_port},
    "hub": {"host": "127.0.0.1", "port": $hub_port},
    "logging": {"host": "127.0.0.1", "port": $logging_port},
    "ui": {"enabled": false},
    "singleProjectMode": true
  }
}
EOF

echo "Starting the Auth emulator on 127.0.0.1:$auth_port ..."
(
  cd "$work/emulator"
  exec env -u FIREBASE_AUTH_EMULATOR_HOST HOME="$work/emulator/home" TMPDIR="$work/emulator/tmp" \
    XDG_CONFIG_HOME="$work/emulator/config" CI=true NO_UPDATE_NOTIFIER=1 \
    setsid "$firebase" emulators:start --only auth --project "$project" --non-interactive \
    >"$work/emulator/emulator.log" 2>&1
) &
emulator_pid=$!
if ! wait_for 90 "The Auth emulator" port_answers "$auth_port"; then
  cat "$work/emulator/emulator.log" >&2
  exit 1
fi

echo "Starting the local backend ..."
"$backend_program" --project "$project" --state-file "$state_file" "${code_args[@]}" &
backend_pid=$!
wait_for 20 "The local backend" test -s "$state_file"

cat >"$work/GoogleService-Info.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>API_KEY</key><string>local-api-key</string>
  <key>PROJECT_ID</key><string>$project</string>
</dict>
</plist>
EOF

export MARLUNE_FIREBASE_OPTIONS="$work/GoogleService-Info.plist"
export FIREBASE_AUTH_EMULATOR_HOST="127.0.0.1:$auth_port"
FIRESTORE_EMULATOR_HOST="$(state_value FIRESTORE_EMULATOR_HOST)"
FIREBASE_FUNCTIONS_EMULATOR_HOST="$(state_value FIREBASE_FUNCTIONS_EMULATOR_HOST)"
export FIRESTORE_EMULATOR_HOST FIREBASE_FUNCTIONS_EMULATOR_HOST

cat <<EOF

The application is starting against the local backend.
  Pairing code:   $(state_value MARLUNE_LOCAL_PAIRING_CODE)   (pairs user $(state_value MARLUNE_LOCAL_USER_ID))
  Write an event: $0 write-event "Title" "Body"
                  $0 write-event --shared --type feed "Title" "Body"
Quit the application (or press Ctrl-C) to stop everything.

EOF

# In the background, so that a signal to this script is handled at once, and waited for.
XDG_CONFIG_HOME="$work/app/config" XDG_DATA_HOME="$work/app/data" "$build/MarluneMac/MarluneMac" &
app_pid=$!
wait "$app_pid" || true
app_pid=""
