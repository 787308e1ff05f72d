#!/usr/bin/env bash
# Runs the pack under Wine: builds the Windows tree, starts the programs in a private Wine
# prefix (on a private Xvfb display when there is no DISPLAY), shows what started, saves a
# screenshot, and stops everything it started when done.
#   ./scripts/demo.sh             run until Enter is pressed (or 20 s without a terminal)
#   ./scripts/demo.sh --seconds N run for N seconds
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"

seconds=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?}; shift 2 ;;
    *) say "usage: $0 [--seconds N]"; exit 2 ;;
  esac
done
[ -n "$seconds" ] || { [ -t 0 ] || seconds=20; }

ensure_setup
say "== building the Windows tree ($WINDOWS_BUILD)"
build_windows >&2 || { say "Windows build failed"; exit 1; }

OUT="$ROOT/build/demo"
rm -rf "$OUT"; mkdir -p "$OUT/logs" "$OUT/screenshots"
display_mode=shared; [ -n "${DISPLAY:-}" ] || display_mode=private
wine_suite_start demo "$display_mode" || exit 1
trap wine_suite_stop EXIT

BIN="$WINDOWS_BUILD/pack"
INSPECT="$WINDOWS_BUILD/bin/wininspect.exe"
programs=("Vessik Buff Tracker" "Vessik Party Buffs" "Vessik Map" "Vessik Hotkey Bar" "Vessik Vazurodo")
pids=()

wait_for_line() {  # wait_for_line FILE PATTERN SECONDS
  local i
  for i in $(seq 1 $(( $3 * 10 ))); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The stand-in game client first: the overlays look for its window and read its files.
CLIENT="$WINDOWS_BUILD/bin/Vessik Client Stand-in.exe"
SCENARIO="$ROOT/tools/stand_in_client/scenarios/default.json"
if [ -f "$CLIENT" ]; then
  cp "$SCENARIO" "$OUT/scenario.json"
  wine "$CLIENT" "$(winepath -w "$OUT/scenario.json" 2>/dev/null)" >"$OUT/logs/stand-in client.log" 2>&1 &
  if [ -f "$INSPECT" ] && wine "$INSPECT" wait-window "Vessik Client" 30 >/dev/null 2>&1; then
    echo "Stand-in game client: window \"Vessik Client\" is up (scenario $OUT/scenario.json; edit it to change the picture and the game's files)"
  else
    echo "Stand-in game client: did not open its window (see $OUT/logs/stand-in client.log)"
  fi
fi

echo "Starting the pack's programs under Wine (prefix $WINEPREFIX, display $DISPLAY):"
for p in "${programs[@]}"; do
  exe="$BIN/$p.exe"
  [ -f "$exe" ] || { echo "  $p: not built yet"; continue; }
  log="$OUT/logs/$p.log"
  wine "$exe" >"$log" 2>&1 &
  pids+=($!)
  if wait_for_line "$log" "DPI awareness:" 30; then
    echo "  $p: running — $(grep -E ' v[0-9]|DPI awareness' "$log" | sed -E 's/^[0-9-]+ [0-9:,]+ [^ ]+ INFO //' | paste -sd ';' | sed 's/;/; /g')"
  else
    echo "  $p: did not report start-up within 30 s (see $log)"
  fi
done

# A second copy of each must step aside for the first.
echo "Second copies (each must exit at once, leaving the first running):"
for p in "${programs[@]}"; do
  exe="$BIN/$p.exe"; [ -f "$exe" ] || continue
  line=$(timeout 60 wine "$exe" 2>&1 >/dev/null | grep -m1 'already running' | sed -E 's/^[0-9-]+ [0-9:,]+ //')
  echo "  $p: ${line:-no single-instance line}"
done

if [ -f "$INSPECT" ]; then
  wine "$INSPECT" list >"$OUT/windows.json" 2>/dev/null || true
  wine "$INSPECT" screenshot "$(winepath -w "$OUT/screenshots/desktop.png" 2>/dev/null)" >/dev/null 2>&1 || true
fi

if [ -n "$seconds" ]; then
  echo "Running for $seconds s ..."
  sleep "$seconds"
else
  read -r -p "Running. Press Enter to stop. " _
fi

echo
echo "Logs:        $OUT/logs/"
echo "Windows:     $OUT/windows.json"
echo "Screenshots: $OUT/screenshots/"
echo "State files: $SUITE_APPDATA/Vessik Vazurodo/ (installed layout) or beside each program (portable)"
