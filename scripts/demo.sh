#!/usr/bin/env bash
# Runs the pack under Wine: builds the Windows tree, starts the stand-in game client and the
# pack in a private Wine prefix (on a private Xvfb display when there is no DISPLAY); the pack
# starts the four overlays. Shows what started, walks the Buff Tracker's Set up through the
# pack's settings window, changes the client's stacking mark, walks Party Buffs, the World Map
# and the Hotkey Bar, saves screenshots (every settings tab, the pill, the tray menu, each
# overlay) and the status line into build/demo, and stops everything it started when done.
#   ./scripts/demo.sh             run until Enter is pressed (or 20 s without a terminal)
#   ./scripts/demo.sh --seconds N run for N seconds
#   ./scripts/demo.sh --no-build  take the Windows tree as the last build left it
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"

seconds=""
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=${2:?}; shift 2 ;;
    --no-build) build=0; shift ;;
    *) say "usage: $0 [--seconds N] [--no-build]"; exit 2 ;;
  esac
done
[ -n "$seconds" ] || { [ -t 0 ] || seconds=20; }

ensure_setup
if [ $build = 1 ]; then
  say "== building the Windows tree ($WINDOWS_BUILD)"
  build_windows >&2 || { say "Windows build failed"; exit 1; }
fi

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
  # The game's folder as on a first run too: no day log of an earlier demo to count again.
  rm -rf "$SUITE_LOCALAPPDATA/Vessik_BE"
  cp "$SCENARIO" "$OUT/scenario.json"
  wine "$CLIENT" "$(winepath -w "$OUT/scenario.json" 2>/dev/null)" >"$OUT/logs/stand-in client.log" 2>&1 &
  if [ -f "$INSPECT" ] && wine "$INSPECT" wait-window "Vessik Client" 30 >/dev/null 2>&1; then
    echo "Stand-in game client: window \"Vessik Client\" is up (scenario $OUT/scenario.json; edit it to change the picture and the game's files)"
  else
    echo "Stand-in game client: did not open its window (see $OUT/logs/stand-in client.log)"
  fi
fi

# Every demo starts as a first run: no settings, nothing learned, no status line, so the
# walk-through below shows Set up doing its work and no earlier run's choices get in the way.
BT_STATE="$SUITE_APPDATA/Vessik Vazurodo/buff_tracker"
rm -rf "$SUITE_APPDATA/Vessik Vazurodo"

echo "Starting the pack under Wine (prefix $WINEPREFIX, display $DISPLAY); it starts the overlays:"
source "$ROOT/scripts/lib/demo_pack.sh"
start_pack

# A second copy of each must step aside for the first.
echo "Second copies (each must exit at once, leaving the first running):"
for p in "${programs[@]}"; do
  exe="$BIN/$p.exe"; [ -f "$exe" ] || continue
  line=$(timeout 60 wine "$exe" 2>&1 >/dev/null | grep -m1 'already running' | sed -E 's/^[0-9-]+ [0-9:,]+ //')
  echo "  $p: ${line:-no single-instance line}"
done

# ---- The Buff Tracker's Set up, started from the pack's settings window: its Set up button
# writes setup_mode true, the three boxes go over the client's rows (the user would drag them
# there), then the Done button ends Set up; the tracker learns the rows, and the readout
# follows the stacking mark the client draws.
PY=/usr/bin/python3; [ -x "$PY" ] || PY=python3

wait_for() {  # wait_for SECONDS COMMAND...: polls the command until it succeeds
  local i
  for i in $(seq 1 $(( $1 * 10 ))); do
    "${@:2}" && return 0
    sleep 0.1
  done
  return 1
}
status_has() { grep -qF -- "$1" "$BT_STATE/status.txt" 2>/dev/null; }
window_shown() {  # window_shown TITLE
  wine "$INSPECT" list 2>/dev/null | "$PY" -c 'import json,sys; t=sys.argv[1]; sys.exit(0 if any(w["title"]==t and w["visible"] for w in map(json.loads, filter(str.strip, sys.stdin))) else 1)' "$1"
}
learned() { [ -f "$BT_STATE/potion_row/Corwen.png" ] && [ -f "$BT_STATE/heal_row/Corwen.png" ] && [ -f "$BT_STATE/own_row/Corwen.png" ]; }

# Settings edited as the pack edits them: the file as it is, a few keys changed, written whole.
edit_json() {  # edit_json FILE PYTHON-STATEMENTS on the dict s
  "$PY" - "$1" "$2" <<'EOF'
import json, os, sys
path, change = sys.argv[1], sys.argv[2]
try:
    with open(path, encoding="utf-8") as f: s = json.load(f)
except (OSError, ValueError):
    s = {}
exec(change)
with open(path + ".tmp", "w", encoding="utf-8") as f: json.dump(s, f, indent=2)
os.replace(path + ".tmp", path)
EOF
}
edit_settings() { edit_json "$BT_STATE/settings.json" "$1"; }  # the Buff Tracker's

# A screenshot of the whole screen, and one window cut out of it.
window_shot() {  # window_shot NAME TITLE
  local full="$OUT/screenshots/$1-screen.png"
  wine "$INSPECT" screenshot "$(winepath -w "$full" 2>/dev/null)" >"$OUT/screenshots/$1.json" 2>/dev/null || return 0
  wine "$INSPECT" list 2>/dev/null >"$OUT/screenshots/$1-windows.json"
  "$PY" - "$full" "$OUT/screenshots/$1.json" "$OUT/screenshots/$1-windows.json" "$OUT/screenshots/$1.png" "$2" <<'EOF' || true
import json, sys
from PIL import Image
full, shot, windows, out, title = sys.argv[1:6]
screen = json.load(open(shot))["rect"]
for w in map(json.loads, filter(str.strip, open(windows))):
    if w["title"] == title and w["visible"]:
        l, t, r, b = w["rect"]
        Image.open(full).crop((l - screen[0], t - screen[1], r - screen[0], b - screen[1])).save(out)
EOF
}
readout_shot() { window_shot "$1" VessikBuffTracker; }

walk_buff_tracker() {
  [ -f "$INSPECT" ] && [ -f "$BIN/Vessik Buff Tracker.exe" ] && [ -f "$CLIENT" ] || { echo "  (needs the stand-in client, the Buff Tracker and wininspect)"; return; }
  # Where the client draws its rows (client-area pixels), from the stand-in's own renderer.
  "$ROOT/scripts/vessik-tool" render-scene "$OUT/scenario.json" --out "$OUT/scene.png" >"$OUT/scene.json" 2>"$OUT/logs/vessik-tool.log" \
    || { echo "  render-scene failed (see $OUT/logs/vessik-tool.log)"; return; }
  wine "$INSPECT" list >"$OUT/windows-before-setup.json" 2>/dev/null
  local boxes
  boxes=$("$PY" - "$OUT/scenario.json" "$OUT/scene.json" "$OUT/windows-before-setup.json" <<'EOF'
import json, sys
scenario, scene = json.load(open(sys.argv[1])), json.load(open(sys.argv[2]))
client = next(w for w in map(json.loads, filter(str.strip, open(sys.argv[3]))) if w["title"] == "Vessik Client")
l, t, r, b = client["rect"]
# The boxes are measured from the window's corner, frame included: an even border round
# the client area, the caption on top.
border = ((r - l) - scene["width"]) // 2
ox, oy = border, (b - t) - scene["height"] - border
scale = scene["ui_scale"]
list_w = round(scenario["inventory"]["lists"][0]["width"] * scale)
rows = {row["index"]: row for row in scene["inventory_rows"] if row["list"] == 0}
def box(x, top, w): return {"x": x + ox, "y": top - 2 + oy, "w": w, "h": 22}
party = scene["party"]
print(json.dumps({"potion_region": box(scene["inventory"][0], rows[0]["top"], list_w),
                  "heal_region": box(scene["inventory"][0], rows[1]["top"], list_w),
                  "party_region": box(party[0], scene["party_rows"][0]["top"], party[2] - party[0])}))
EOF
  ) || { echo "  could not place the boxes"; return; }
  wine "$INSPECT" foreground "Vessik Client" >/dev/null 2>&1 || true

  # The character first (Set up learns the rows for it), then the settings window, opened from
  # the pill, switches Set up on; the boxes go over the rows (a player drags them there).
  edit_settings "s['character'] = 'Corwen'"
  sleep 1
  open_settings_from_pill && settings_setup_on || echo "  the settings window's Set up button was not pressed"
  edit_settings "s.update(json.loads('$boxes'))"
  if wait_for 30 window_shown VessikBuffTrackerDone; then
    echo "  Set up on: the three boxes and the Done button are up (boxes $boxes)"
    readout_shot setup
  else
    echo "  Set up on: the Done button did not appear"
  fi
  setup_done
  if wait_for 30 learned; then
    echo "  Set up ended by its Done button: rows learned ($(cd "$BT_STATE" && ls potion_row/*.png heal_row/*.png own_row/*.png | paste -sd ' '))"
  else
    echo "  Set up ended, but the rows were not learned (see $OUT/logs/Vessik Buff Tracker.log)"
  fi
  # The first poll after Set up reads all three rows with the learned pictures.
  wait_for 30 status_has "buffs: RA, MR, INT_greater" &&
    wait_for 30 status_has "potions: penalty (--)" &&
    wait_for 30 status_has "healing: penalty (-)" &&
    echo "  client draws (--) after the mana row and (-) after the healing row: readout shows both penalties and the buffs"
  readout_shot readout-penalty
  "$PY" - "$OUT/scenario.json" <<'EOF'
import json, os, sys
path = sys.argv[1]
s = json.load(open(path))
s["inventory"]["lists"][0]["rows"][0].pop("marks", None)
json.dump(s, open(path + ".tmp", "w"), indent=2)
os.replace(path + ".tmp", path)
EOF
  wait_for 30 status_has "potions: no penalty" && echo "  mark gone from the mana row: the status follows"
  readout_shot readout-no-penalty
  cp "$BT_STATE/status.txt" "$OUT/status.txt" 2>/dev/null && echo "  status.txt: $(cat "$OUT/status.txt")"
}

echo "Buff Tracker Set up walk-through, from the pack's settings window:"
walk_buff_tracker

echo "The pack's settings window, pill and tray menu:"
if open_settings_from_pill; then
  shoot_settings_tabs
  echo "  every tab photographed (settings-pack, settings-hotkey, settings-party, settings-buff, settings-map)"
fi
window_shot pill VessikVazurodoCog && echo "  the pill over the game (screenshot pill)"
shoot_tray_menu && echo "  the tray menu (screenshot tray-menu)"
hide_settings

# ---- Party Buffs: the panel beside the client, a member gaining a buff, and the member
# picker opened from the panel's right-click menu.
PARTY_STATE="$SUITE_APPDATA/Vessik Vazurodo/party_overlay"
PICKER_TITLE="Party panel — members"
members_known() { [ "$(ls "$PARTY_STATE/party_members" 2>/dev/null | wc -l)" -ge 4 ]; }
walk_party() {
  [ -f "$INSPECT" ] && [ -f "$BIN/Vessik Party Buffs.exe" ] && [ -f "$CLIENT" ] || { echo "  (needs the stand-in client, Party Buffs and wininspect)"; return; }
  wine "$INSPECT" foreground "Vessik Client" >/dev/null 2>&1 || true
  if wait_for 30 window_shown VessikPartyOverlay && wait_for 30 members_known; then
    echo "  the panel is up at the top-right; members known: $(ls "$PARTY_STATE/party_members" | paste -sd ' ')"
  else
    echo "  the panel did not appear (see $OUT/logs/Vessik Party Buffs.log)"; return
  fi
  sleep 1
  window_shot party-panel VessikPartyOverlay
  "$PY" - "$OUT/scenario.json" <<'EOF'
import json, os, sys
path = sys.argv[1]
s = json.load(open(path))
s["party"]["members"][1]["tags"].append("RA")
json.dump(s, open(path + ".tmp", "w"), indent=2)
os.replace(path + ".tmp", path)
EOF
  sleep 3
  window_shot party-panel-ilsabet-ra VessikPartyOverlay
  echo "  Ilsabet gains (RA) in the client: her red RA goes (screenshots party-panel, party-panel-ilsabet-ra)"
  # The picker, from the panel's own menu: its first entry is "Manage members...".
  wine "$INSPECT" right-click VessikPartyOverlay >/dev/null 2>&1
  sleep 1
  wine "$INSPECT" keys VessikPartyOverlay down return >/dev/null 2>&1
  if wait_for 20 window_shown "$PICKER_TITLE"; then
    sleep 1.5
    window_shot party-picker "$PICKER_TITLE"
    echo "  \"Manage members...\" opened the member picker (screenshot party-picker)"
    wine "$INSPECT" close "$PICKER_TITLE" >/dev/null 2>&1 || true
  else
    echo "  the member picker did not open"
  fi
}
echo "Party Buffs:"
walk_party

# ---- The World Map and the Hotkey Bar: each program's walk-through lives beside this script.
for walk in map hotkey; do
  [ -f "$ROOT/scripts/lib/demo_$walk.sh" ] || continue
  source "$ROOT/scripts/lib/demo_$walk.sh"
  "walk_$walk"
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
echo "Screenshots: $OUT/screenshots/ (setup, readout-penalty, readout-no-penalty: the readout cut out of each screen;"
echo "             party-panel, party-panel-ilsabet-ra, party-picker: the party panel and its member picker)"
echo "Status line: $OUT/status.txt"
echo "State files: $SUITE_APPDATA/Vessik Vazurodo/ (installed layout) or beside each program (portable)"
