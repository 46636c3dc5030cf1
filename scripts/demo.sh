#!/usr/bin/env bash
# Installs what is missing, builds what the demo runs (the program, the modem simulator, the
# grid printer and its registration tool; the tests are left to scripts/test.sh), and starts
# the program on a demo database with the modem simulator on loopback.
#   PORTIVA_DEMO_PORT  the simulator's loopback port (2323 unless set)
#   PORTIVA_DEMO_DIR   the demo's folder (~/.local/share/Portiva3/demo unless set)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${PORTIVA_DEMO_PORT:-2323}
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "demo.sh: PORTIVA_DEMO_PORT must be a port number from 1 to 65535, not '$port'" >&2
  exit 1
fi
scripts/install-deps.sh
scripts/build.sh demo
build=${BUILD_DIR:-build}
demo=${PORTIVA_DEMO_DIR:-$HOME/.local/share/Portiva3/demo}
mkdir -p "$demo"
db="$demo/Brimo02.mdb"
if [ ! -f "$db" ]; then
  PORTIVA_ADMIN_PASSWORD=${PORTIVA_ADMIN_PASSWORD:-demo} "$build/Portiva3" --create-database "$db" --demo
fi

# The report windows create the grid printer by class id. The demo registers the build's copy
# in a registry of its own, read only by the program it starts: an installed Portiva3 keeps
# the installation's printer, and this folder can be moved or removed without leaving the
# user's registry naming it. Earlier demos registered it in the user's own registry (in the
# earlier folder); that entry goes, where it still names this build's library.
library="$build/gridprint/libtabulon.so"
comreg="$build/tools/comreg/portiva-comreg"
PORTIVA_COM_REGISTRY="${XDG_CONFIG_HOME:-$HOME/.config}/portiva/com-registry.ini" \
  "$comreg" -u "$library" >/dev/null
export PORTIVA_COM_REGISTRY="$demo/com-registry.ini"
"$comreg" "$library" >/dev/null

# The demo keeps its own settings beside its database, made once to reach the simulator; the
# port is the one the simulator listens on in this run.
export PORTIVA_SETTINGS_FILE=${PORTIVA_SETTINGS_FILE:-$demo/settings.ini}
if [ ! -f "$PORTIVA_SETTINGS_FILE" ]; then
  printf '[Settings]\nLastComPort=255\nHostName=127.0.0.1\nPort=%s\nKeySelect=+4791000001\n' \
    "$port" >"$PORTIVA_SETTINGS_FILE"
else
  awk -v port="$port" 'tolower($0) ~ /^port=/ { print "Port=" port; done = 1; next } { print }
       END { if (!done) print "Port=" port }' "$PORTIVA_SETTINGS_FILE" >"$PORTIVA_SETTINGS_FILE.new"
  mv "$PORTIVA_SETTINGS_FILE.new" "$PORTIVA_SETTINGS_FILE"
fi

sim_out=$(mktemp)
sim_log="$demo/modemsim.log"
: >"$sim_log"
"$build/tools/modemsim/portiva-modemsim" --tcp "$port" --config tools/modemsim/demo.conf \
  --log "$sim_log" >"$sim_out" 2>&1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; rm -f "$sim_out"' EXIT
# The simulator says "TCP 127.0.0.1:PORT" once it listens; the program connects only then.
for _ in $(seq 100); do
  grep -q "^TCP 127.0.0.1:$port\$" "$sim_out" && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q "^TCP 127.0.0.1:$port\$" "$sim_out"; then
  echo "demo.sh: the modem simulator does not listen on 127.0.0.1:$port:" >&2
  cat "$sim_out" >&2
  echo "demo.sh: is another program using port $port? (ss -ltnp 'sport = :$port')" >&2
  echo "demo.sh: another port: PORTIVA_DEMO_PORT=2424 scripts/demo.sh" >&2
  exit 1
fi
echo "demo.sh: the modem simulator listens on 127.0.0.1:$port; its traffic is written to"
echo "demo.sh: $sim_log (watch it with: tail -f $sim_log)"
"$build/Portiva3" --database "$db"
