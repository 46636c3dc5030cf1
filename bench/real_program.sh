#!/usr/bin/env bash
# The real program on a large site, under Xvfb with openbox, measured from outside: its main
# window and an idle copy of the program (its own small database, no modem) are pinged every
# 20 ms in the same period (portiva-bench-ping), so that the stalls the machine gives every
# program can be told from the program's own.
#
#   bench/real_program.sh BUILD SITE cycles N     N registrations for the unit in view, queued
#                                                 at once by another workstation, each sent to
#                                                 the simulator's unit and answered
#   bench/real_program.sh BUILD SITE queue S      the site's waiting queue (1% of its history),
#                                                 S seconds of sending
#   bench/real_program.sh BUILD SITE queue100 S   the same with all but 100 of it sent before
#   bench/real_program.sh BUILD SITE sort         SMS > Sent read whole, then a click on the
#                                                 heading "Til"; 8 seconds from the click
#
# SITE is made by "portiva-bench-windows --make SITE --sent N"; the run works on a copy. The
# main window shows the unit of most rights on its tab "Alle". PORTIVA_BENCH_WRAP, when set, is
# put in front of the measured program's command (a profiler, say); PORTIVA_BENCH_LOG names a
# file that gets the measured program's terminal output (of the sort scenario, before the click).
set -euo pipefail
build=$(readlink -f "$1")
site=$(readlink -f "$2")
scenario=$3
amount=${4:-0}
source "$(dirname "$(readlink -f "$0")")/../tests/wm/session.sh"
start_session 1600x1200 sqlcipher xwininfo
# The programs end before their folder goes.
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT

program=$build/Portiva3
sim=$build/tools/modemsim/portiva-modemsim
ping=$build/bench/portiva-bench-ping
unit=+4790000000
sql() { # statements on the copy, as another workstation writes them
  printf "PRAGMA key='buRtal';\n.timeout 20000\n%s\n" "$1" | sqlcipher "$work/site.db"
}

cp "$site" "$work/site.db"
case $scenario in
  cycles) sql "UPDATE SMS_Sent SET CMGS = '1:OK' WHERE CMGS = 'UNSENT';" ;;
  queue100) sql "UPDATE SMS_Sent SET CMGS = '1:OK' WHERE CMGS = 'UNSENT' AND ID NOT IN
                 (SELECT ID FROM SMS_Sent WHERE CMGS = 'UNSENT' ORDER BY datolng, ID LIMIT 100);" ;;
esac

port=$((20000 + RANDOM % 20000))
cat >"$work/sim.conf" <<EOF
identity manufacturer="SIMULATOR" model="SIM-1" revision="1.0" imei="356938035643809" imsi="242019876543210"
modem-number 91000000
unit add $unit "Dør 0" lang=nb
EOF
"$sim" --tcp "$port" --config "$work/sim.conf" --log "$work/traffic.log" >"$work/sim.log" 2>&1 &
pids+=($!)
link=255
[ "$scenario" = sort ] && link=0
printf '[Settings]\nLastComPort=%s\nHostName=127.0.0.1\nPort=%s\nKeySelect=%s\n' "$link" "$port" "$unit" \
  >"$work/measured.ini"
printf '[Settings]\nLastComPort=0\n' >"$work/idle.ini"
PORTIVA_ADMIN_PASSWORD=idle "$program" --create-database "$work/idle.db" --demo >/dev/null

login() { # program's pid, password
  local id
  id=$(timeout 120 xdotool search --all --sync --onlyvisible --pid "$1" --name '^Login$' | head -n1)
  [ -n "$id" ] || { echo "no login window" >&2; return 1; }
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 Forvaltermann
  xdotool key Tab
  xdotool type --delay 20 "$2"
  xdotool key Return
}
main_window() { # program's pid; the id of its main window once it shows
  for _ in $(seq 600); do
    local id
    id=$(xdotool search --all --onlyvisible --pid "$1" --name '^Portiva3$' 2>/dev/null | tail -n1 || true)
    if [ -n "$id" ] && [ "$(xwininfo -id "$id" | awk '/Height/{print $NF}')" -gt 400 ]; then
      echo "$id"
      return 0
    fi
    # The box that asks to connect the network modem: confirmed.
    [ -n "$id" ] && { xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true; xdotool key Return; }
    sleep 0.2
  done
  echo "no main window" >&2
  return 1
}
click_at() { # window, x, y inside it
  local x y
  read -r x y < <(xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}')
  xdotool mousemove $((x + $2)) $((y + $3)) click 1
}

PORTIVA_SETTINGS_FILE=$work/idle.ini "$program" --database "$work/idle.db" >"$work/idle.log" 2>&1 &
idle=$!
pids+=($idle)
login "$idle" idle
idle_window=$(main_window "$idle")
PORTIVA_SETTINGS_FILE=$work/measured.ini ${PORTIVA_BENCH_WRAP:-} "$program" --database "$work/site.db" \
  >"$work/measured.log" 2>&1 &
measured=$!
pids+=($measured)
login "$measured" bench
window=$(main_window "$measured")
xdotool windowmove "$idle_window" 900 0
click_at "$window" 432 43 # the tab "Alle"
sleep 5

case $scenario in
  cycles)
    before=$(sql "SELECT coalesce(max(ID), 0) FROM SMS_Received;")
    "$ping" --seconds 100000 "$window" "$idle_window" >"$work/ping.txt" &
    probe=$!
    values=()
    for i in $(seq "$amount"); do
      person=$((49900000 + i))
      values+=("INSERT INTO TBLbrukere (KeyBruker, KeyNummer, [Gyldig fra], FraTid, [Gyldig til], TilTid,
                Konto, Saldo, Status) VALUES ('+47$person', '$unit', '1/1/2024', '00', '31/12/2099', '24',
                'Gjest', '0', 'NY');
                INSERT INTO SMS_Sent (TilNummer, TilNummerKort, SMS_Text, CMGS, Dato, DatoLNG) VALUES
                ('$unit', '${unit:3}', 'I $person>24010100<99123124', 'UNSENT', date('now'),
                 julianday('now') - julianday('1899-12-30'));")
    done
    sql "BEGIN; ${values[*]} COMMIT;"
    started=$SECONDS
    while [ "$(sql "SELECT count(*) FROM SMS_Received WHERE ID > $before;")" -lt "$amount" ]; do
      [ $((SECONDS - started)) -lt $((amount * 30 + 60)) ] || { echo "the cycles did not end" >&2; break; }
      sleep 3
    done
    kill -INT "$probe"
    wait "$probe" || true
    echo "$amount cycles in $((SECONDS - started)) s"
    ;;
  queue | queue100)
    "$ping" --seconds "$amount" "$window" "$idle_window" >"$work/ping.txt"
    echo "$(sql "SELECT count(*) FROM SMS_Sent WHERE CMGS = 'UNSENT';") rows still waiting after $amount s"
    ;;
  sort)
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key --clearmodifiers alt+s Return # SMS > Sent
    sleep 2
    sent=$(xdotool search --all --onlyvisible --pid "$measured" --name '^Sent$' | head -n1)
    sleep 10 # every row read
    [ -n "${PORTIVA_BENCH_LOG:-}" ] && cp "$work/measured.log" "$PORTIVA_BENCH_LOG"
    "$ping" --seconds 8 "$sent" "$idle_window" >"$work/ping.txt" &
    probe=$!
    sleep 0.5
    click_at "$sent" 123 49 # the heading "Til"
    wait "$probe" || true
    ;;
esac
sed -e "s/^$(printf '0x%x' "$idle_window"):/idle copy:/" -e "s/^0x[0-9a-f]*:/program:/" "$work/ping.txt"
