# The demo's pack part, sourced by scripts/demo.sh: the pack starts the overlays, its settings
# window drives the Buff Tracker's Set up, and every tab, the pill and the tray menu are
# photographed. Uses demo.sh's helpers (wait_for, wait_for_line, window_shown, window_shot,
# edit_settings) and variables ($BIN, $INSPECT, $OUT, $SUITE_APPDATA, $PY).
# shellcheck shell=bash

PACK_STATE="$SUITE_APPDATA/Vessik Vazurodo/overlay_pack"
PACK_LOGS="$PACK_STATE/logs"
SETTINGS_TITLE="Vessik Vazurodo"
# The overlays as the pack names them: its app id, its program.
PACK_OVERLAYS=("hotkey:Vessik Hotkey Bar" "party:Vessik Party Buffs" "buff:Vessik Buff Tracker" "map:Vessik Map")
# The settings window's rail, top to bottom, at 100 % display scale: row centres in the
# window's client area (header 56 px, first row 14 px below it, rows 34 px apart).
RAIL_X=90
rail_y() { echo $(( 56 + 14 + 34 * $1 + 17 )); }
RAIL_KEYS=(pack hotkey party buff map)

# The pack starts the four overlays; their output goes to the pack's per-overlay logs, linked
# into build/demo/logs under the programs' names.
start_pack() {
  local exe="$BIN/Vessik Vazurodo.exe" log="$OUT/logs/Vessik Vazurodo.log"
  [ -f "$exe" ] || { echo "  Vessik Vazurodo: not built yet"; return 1; }
  rm -rf "$PACK_LOGS"
  # The settings window opens at the right of the screen, the pill over the client's caption
  # (clear of Wine's own tray window in the top-left corner).
  mkdir -p "$PACK_STATE"
  printf '{\n  "settings_version": 1,\n  "window_x": 830,\n  "window_y": 120,\n  "cog_x": 400,\n  "cog_y": 4\n}\n' \
    >"$PACK_STATE/settings.json"
  # The map starts as its puck below the client: its window would cover the rows the Buff
  # Tracker and Party Buffs read off the screen. The map's walk opens it.
  mkdir -p "$SUITE_APPDATA/Vessik Vazurodo/map_overlay"
  printf '{\n  "collapsed": true,\n  "puck_x": 1000,\n  "puck_y": 800\n}\n' >"$SUITE_APPDATA/Vessik Vazurodo/map_overlay/settings.json"
  wine "$exe" >"$log" 2>&1 &
  pids+=($!)
  if wait_for_line "$log" "DPI awareness:" 30; then
    echo "  Vessik Vazurodo: running — $(grep -E 'DPI awareness' "$log" | sed -E 's/^[0-9-]+ [0-9:,]+ [^ ]+ INFO //' | head -1)"
  else
    echo "  Vessik Vazurodo: did not report start-up within 30 s (see $log)"; return 1
  fi
  local entry id name
  for entry in "${PACK_OVERLAYS[@]}"; do
    id=${entry%%:*}; name=${entry#*:}
    if wait_for_line "$PACK_LOGS/$id.log" "DPI awareness:" 30; then
      ln -sf "$PACK_LOGS/$id.log" "$OUT/logs/$name.log"
      echo "  $name: started by the pack — $(grep -E ' v[0-9]|DPI awareness' "$PACK_LOGS/$id.log" | sed -E 's/^[0-9-]+ [0-9:,]+ [^ ]+ INFO //' | paste -sd ';' | sed 's/;/; /g')"
    else
      echo "  $name: not started by the pack within 30 s (see $PACK_LOGS/$id.log)"
    fi
  done
}

settings_shown() { window_shown "$SETTINGS_TITLE"; }
settings_hidden() { ! settings_shown; }

# The pill's cog (left of its name) opens the settings window, as a player's click does.
open_settings_from_pill() {
  wait_for 30 window_shown VessikVazurodoCog || { echo "  the pill is not up"; return 1; }
  wine "$INSPECT" click VessikVazurodoCog 20 19 >/dev/null 2>&1
  wait_for 20 settings_shown || { echo "  the settings window did not open from the pill"; return 1; }
}

show_tab() {  # show_tab INDEX: a click on the rail's row
  wine "$INSPECT" click "$SETTINGS_TITLE" "$RAIL_X" "$(rail_y "$1")" >/dev/null 2>&1
  sleep 1
}

# Set up from the Buff Tracker's tab: its "Set up the boxes…" switches the mode on; the boxes
# are put over the client's rows (a player drags them there).
# The window is closed (hidden) meanwhile, as a player moves it off the rows being read.
settings_setup_on() {
  show_tab 3
  wine "$INSPECT" press "$SETTINGS_TITLE" "Set up the boxes" >/dev/null 2>&1 || return 1
  sleep 1
  window_shot settings-buff-setup "$SETTINGS_TITLE"
  hide_settings
}
# Set up ends with the Done button beside the readout, in front of the game. (The tab's Save
# ends it too, but the window would then cover the party window the tracker is learning: a
# window-DC capture sees what lies on top.)
setup_done() {
  wine "$INSPECT" foreground "Vessik Client" >/dev/null 2>&1 || true
  wine "$INSPECT" click VessikBuffTrackerDone 20 10 >/dev/null 2>&1
}

shoot_settings_tabs() {
  local i
  for i in "${!RAIL_KEYS[@]}"; do
    show_tab "$i"
    window_shot "settings-${RAIL_KEYS[$i]}" "$SETTINGS_TITLE"
  done
  show_tab 0
}

# The tray menu, opened through the icon's own callback (a desktop without a taskbar has no
# icon to right-click), photographed and dismissed with Escape.
shoot_tray_menu() {
  local x=1300 y=700
  # WM_APP + 17 carries the icon's events; WM_CONTEXTMENU (0x7B) in the low word of lParam,
  # the anchor point in wParam.
  wine "$INSPECT" post vessik_vazurodo $((0x8000 + 17)) $(( (y << 16) | x )) $((0x7B)) >/dev/null 2>&1 || return 1
  sleep 1.5
  wine "$INSPECT" screenshot "$(winepath -w "$OUT/screenshots/tray-menu-screen.png" 2>/dev/null)" >/dev/null 2>&1
  "$PY" - "$OUT/screenshots/tray-menu-screen.png" "$OUT/screenshots/tray-menu.png" "$x" "$y" <<'PYEOF' || true
import sys
from PIL import Image
full, out, x, y = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
img = Image.open(full)
img.crop((max(0, x - 260), max(0, y - 90), min(img.width, x + 260), min(img.height, y + 90))).save(out)
PYEOF
  wine "$INSPECT" key-input escape >/dev/null 2>&1 || true
}

hide_settings() {
  wine "$INSPECT" post "$SETTINGS_TITLE" $((0x10)) 0 0 >/dev/null 2>&1  # WM_CLOSE: the window hides
  wait_for 10 settings_hidden || true
  # The overlays show only while the game (or the pack) is in front: back to the game, as a
  # player clicks it.
  wine "$INSPECT" foreground "Vessik Client" >/dev/null 2>&1 || true
}
