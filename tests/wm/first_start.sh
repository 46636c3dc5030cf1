#!/usr/bin/env bash
# A newcomer's first start of the real program under Xvfb with openbox: no database where the
# program looks (the message names the file, the login's button and the two options; a file
# chosen with the button opens; the default file opens from any working folder), then a database with a
# network modem that refuses the connection (a box naming host and port, soon, and "no modem"),
# the first main window at the default size, F1 on a desktop with no HTML viewer, and a serial
# port that is not there, told in Swedish.
# A box's text is read as the operator can copy it: selected with the mouse, then Ctrl+C.
# Usage: first_start.sh PORTIVA3
set -euo pipefail
program=$(readlink -f "$1")
source "$(dirname "$0")/session.sh"
start_session 1280x1024 xclip xwininfo
# No program on PATH can open an HTML file: the desktop has no viewer.
mkdir -p "$work/nobin"

find_box() { # text; the text of the first visible "Portiva3" box that holds it, if any
  local id text
  for id in $(xdotool search --onlyvisible --name '^Portiva3$' 2>/dev/null); do
    text=$(box_text "$id")
    case "$text" in *"$1"*) echo "$text"; return 0 ;; esac
  done
  return 1
}
wait_for_box() { # text; waits up to 20 s for find_box
  for _ in $(seq 60); do
    find_box "$1" && return 0
    sleep 0.2
  done
  return 1
}
box_text() { # window id; the box's text as the operator can copy it: selected, Ctrl+C
  local x y w h
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
  read -r x y w h < <(xwininfo -id "$1" |
    awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width/{w=$NF} /Height/{h=$NF} END{print x, y, w, h}')
  [ "$h" -lt 400 ] || return 0 # the main window, not a box
  printf '' | xclip -selection clipboard
  # From the text's first letter to the box's far corner: the whole text.
  xdotool mousemove $((x + 32)) $((y + 13)) mousedown 1
  sleep 0.1
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.1
  xdotool mousemove $((x + w - 2)) $((y + h - 2)) mouseup 1
  sleep 0.1
  xdotool key --clearmodifiers ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null || true
}
fail() { echo "FAIL: $*"; exit 1; }
ends() { # pid; waits for the program to end
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill "$1"; fail "the program did not end"
}
login() {
  local id
  id=$(wait_for_window Login)
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 Forvaltermann
  xdotool key Tab
  xdotool type --delay 20 first
  xdotool key Return
}

# 1. No database: the program started in an empty folder, as from a fresh account. The message
# names the file in the user's own folder; the login's button chooses another file.
PORTIVA_ADMIN_PASSWORD=first "$program" --create-database "$work/site.mdb" >/dev/null
default=$HOME/.local/share/Portiva3/Brimo02.mdb
mkdir -p "$work/fresh"
(cd "$work/fresh" && PATH=$work/nobin exec "$program") >"$work/run1.log" 2>&1 &
app=$!
pids+=("$app") # a failed check must not leave it running
text=$(wait_for_box Brimo02.mdb) || fail "no message on the missing database"
echo "$text" | grep -qF "$default" || fail "no file named: $text"
echo "$text" | grep -qF "Velg database" || fail "no button named: $text"
echo "$text" | grep -qF -- "--database FILE" || fail "no --database: $text"
echo "$text" | grep -qF -- "--create-database FILE" || fail "no --create-database: $text"
echo "no database: the message names $default, the button and both options"
xdotool key Return
login_window=$(wait_for_window Login)
xdotool windowactivate --sync "$login_window" >/dev/null 2>&1 || true
# User, password and machine boxes, then the button; the file dialog takes a typed name.
xdotool key --clearmodifiers Tab Tab Tab space
sleep 2
xdotool type --delay 20 "$work/site.mdb"
xdotool key Return
login
main=$(wait_for_window Portiva3) || fail "the chosen database did not open"
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
xdotool key --clearmodifiers alt+F4
ends "$app"
grep -qxF "DBPath=$work/site.mdb" "$PORTIVA_SETTINGS_FILE" || fail "the chosen file was not kept"
echo "no database: a file chosen at the login opened, and was kept for the next start"

# The default database, made where the message said, opens from any folder.
rm -f "$PORTIVA_SETTINGS_FILE"
PORTIVA_ADMIN_PASSWORD=first "$program" --create-database "$default" >/dev/null
for folder in "$work/fresh" /; do
  (cd "$folder" && PATH=$work/nobin exec "$program") >"$work/run1b.log" 2>&1 &
  app=$!
  pids+=("$app")
  login
  main=$(wait_for_window Portiva3) || fail "the default database did not open from $folder"
  xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers alt+F4
  ends "$app"
  echo "started in $folder: the default database $default opened"
done
rm -f "$PORTIVA_SETTINGS_FILE"

# 2. A database whose network modem refuses: a loopback port nobody listens on.
port=""
for candidate in $(shuf -i 20000-60000 -n 50); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || fail "no loopback port without a listener"

printf '[Settings]\nLastComPort=255\nHostName=127.0.0.1\nPort=%s\n' "$port" >"$PORTIVA_SETTINGS_FILE"
PATH=$work/nobin "$program" --database "$work/site.mdb" >"$work/run2.log" 2>&1 &
app=$!
pids+=("$app")
login
# The load asks before it connects ("Kobler til: ..."), then says why it could not.
wait_for_box "Kobler til" >/dev/null || fail "no connection question"
started=$(date +%s)
xdotool key Return
refusal=$(wait_for_box nettverksmodemet) || fail "no box on the refused connection"
waited=$(($(date +%s) - started))
echo "$refusal" | grep -qF "127.0.0.1, port $port (tilkoblingen ble avvist)" ||
  fail "no refusal naming host and port: $refusal"
[ "$waited" -le 8 ] || fail "the refusal took $waited s"
echo "refused connection: said within $waited s, naming 127.0.0.1 port $port"
xdotool key Return
main=$(wait_for_window Portiva3)
sleep 1
# The first start opens at the default size, 6500 x 6500 twips with its frame (433 pixels at 96
# dots per inch); the window manager's frame takes its share of that.
read -r width height < <(xdotool getwindowgeometry "$main" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
[ "$width" -le 433 ] && [ "$width" -ge 400 ] && [ "$height" -le 433 ] && [ "$height" -ge 380 ] ||
  fail "first window ${width}x$height, not the default 6500 x 6500 twips"
echo "first start: the main window is ${width}x$height inside its frame"

# 3. F1 with no viewer: the program's own help window.
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
xdotool key --clearmodifiers F1
help=$(wait_for_window Hjelp) || fail "F1 showed no help window"
xdotool windowactivate --sync "$help" >/dev/null 2>&1 || true
xdotool key --clearmodifiers Escape
echo "F1 without a viewer: the help window opened"
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
xdotool key --clearmodifiers alt+F4
ends "$app"
grep -q '^MainWidth=' "$PORTIVA_SETTINGS_FILE" || fail "no size stored at the close"

# 4. A serial port that is not there, in Swedish: the box names the device and says why.
device=$work/ttyUSB-none
printf '[Settings]\nCountryCode=46\nLastComPort=7\nSerialDevice7=%s\n' "$device" >"$PORTIVA_SETTINGS_FILE"
PATH=$work/nobin "$program" --database "$work/site.mdb" >"$work/run3.log" 2>&1 &
app=$!
pids+=("$app")
login
said=$(wait_for_box "öppnades inte") || fail "no box on the missing serial port"
echo "$said" | grep -qF "Modemporten $device öppnades inte: porten finns inte." ||
  fail "not the Swedish text naming the device: $said"
echo "missing serial port: said in Swedish, naming $device"
xdotool key Return
main=$(wait_for_window Portiva3)
xdotool windowactivate --sync "$main" >/dev/null 2>&1 || true
xdotool key --clearmodifiers alt+F4
ends "$app"
echo "first start seen as a newcomer sees it"
