#!/usr/bin/env bash
# The window benchmark on a machine where the grid printer is not registered: the print preview
# it cannot open is passed over with the reason, and the windows after it are measured all the
# same, with a zero exit.
# Usage: windows_skips.sh PORTIVA-BENCH-WINDOWS
set -euo pipefail
bench=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$bench" --make "$work/site.db" --sent 200 >/dev/null 2>&1 || fail "no site made"
mkdir -p "$work/config" "$work/xdg"
# No registration anywhere the grid printer is looked up.
out=$(HOME=$work XDG_CONFIG_HOME=$work/config XDG_CONFIG_DIRS=$work/xdg \
  PORTIVA_COM_REGISTRY=$work/none.ini QT_QPA_PLATFORM=offscreen \
  "$bench" "$work/site.db" --label small --runs 1 --only Preview33000,PrintKEY 2>"$work/err") ||
  fail "the benchmark ended with $? ($(tail -n 3 "$work/err"))"
echo "$out"
echo "$out" | grep -q "^preview Preview33000 at small: skipped, no print preview opened" ||
  fail "the preview was not passed over with its reason"
echo "$out" | grep -q "^window PrintKEY at small: [0-9]* ms, C scan [0-9]* ms, ratio" ||
  fail "the window after it was not measured"
echo "the preview passed over, the next window measured"
