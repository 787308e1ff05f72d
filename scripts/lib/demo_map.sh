# The World Map's part of the demo, sourced by scripts/demo.sh after the party walk: the map
# beside the stand-in client with the marker on a fresh sextant reading, the puck (collapsed
# and restored through the settings, as the pack does it), and "Where are my logs?" opened
# from the map's own right-click menu. Uses demo.sh's helpers and variables: wait_for,
# window_shown, window_shot, $INSPECT, $OUT, $BIN, $CLIENT, $SUITE_APPDATA, $PY.
# shellcheck shell=bash

MAP_STATE="$SUITE_APPDATA/Vessik Vazurodo/map_overlay"
MAP_TITLE=VessikMapOverlay
MAP_PUCK_TITLE=VessikMapOverlayPuck
MAP_LOGS_TITLE="Where are my logs?"
MAP_READING="150 N by 1069 E"
# "Where are my logs?…" counted up from the menu's last line: four greyed lines (credit,
# accuracy, flush note, version), then "Manually set my location…", then it.
MAP_UPS_TO_LOGS=(up up up up up up)

# The map's settings as the pack edits them: the file as it is, a few keys changed, written whole.
map_settings() { edit_json "$MAP_STATE/settings.json" "$1"; }  # map_settings PYTHON-STATEMENTS on the dict s
map_setting_is() {  # map_setting_is KEY PYTHON-VALUE
  "$PY" -c 'import json,sys; sys.exit(0 if json.load(open(sys.argv[1])).get(sys.argv[2]) == eval(sys.argv[3]) else 1)' \
    "$MAP_STATE/settings.json" "$1" "$2" 2>/dev/null
}

walk_map() {
  echo "World Map:"
  [ -f "$INSPECT" ] && [ -f "$BIN/Vessik Map.exe" ] && [ -f "$CLIENT" ] || { echo "  (needs the stand-in client, the map and wininspect)"; return; }
  wine "$INSPECT" foreground "Vessik Client" >/dev/null 2>&1 || true
  # The demo starts the map as its puck, clear of the rows the other overlays read.
  map_setting_is collapsed True && map_settings "s['collapsed'] = False"
  if wait_for 30 window_shown "$MAP_TITLE"; then
    echo "  the map window is up over the client"
  else
    echo "  the map window did not appear (see $OUT/logs/Vessik Map.log)"; return
  fi

  # The client's day log gets a new sextant reading, as the game writes one when the player
  # uses a sextant; the client flushes it at once and the map's next poll moves the marker.
  "$PY" - "$OUT/scenario.json" "$MAP_READING" <<'EOF'
import json, os, sys
path, reading = sys.argv[1], sys.argv[2]
s = json.load(open(path))
s.setdefault("log", {}).setdefault("lines", []).append({"message": reading})
s["log"]["flush_period_s"] = 0
json.dump(s, open(path + ".tmp", "w"), indent=2)
os.replace(path + ".tmp", path)
EOF
  map_settings "s['poll_interval_s'] = 1.0; s['sync_now'] = True"
  if wait_for 20 map_setting_is sync_now False; then
    sleep 2
    window_shot map "$MAP_TITLE"
    echo "  the client wrote \"$MAP_READING\" to its day log: the marker is on it (screenshot map)"
  else
    echo "  the map did not answer the sync (see $OUT/logs/Vessik Map.log)"
  fi

  map_settings "s['collapsed'] = True"
  if wait_for 20 window_shown "$MAP_PUCK_TITLE"; then
    sleep 1
    window_shot map-puck "$MAP_PUCK_TITLE"
    echo "  collapsed through the settings: the puck stands in for the map (screenshot map-puck)"
  else
    echo "  collapsed through the settings, but the puck did not appear"
  fi
  map_settings "s['collapsed'] = False"
  if wait_for 20 window_shown "$MAP_TITLE"; then
    echo "  restored through the settings: the map window is back"
  else
    echo "  the map window did not come back after the restore"
  fi

  # "Where are my logs?…" from the map's own right-click menu, chosen with the keyboard.
  wine "$INSPECT" right-click "$MAP_TITLE" >/dev/null 2>&1
  sleep 1
  wine "$INSPECT" keys "$MAP_TITLE" "${MAP_UPS_TO_LOGS[@]}" return >/dev/null 2>&1
  if wait_for 20 window_shown "$MAP_LOGS_TITLE"; then
    sleep 1.5
    window_shot map-log-folder "$MAP_LOGS_TITLE"
    echo "  \"Where are my logs?…\" opened the log folder window with what was tried (screenshot map-log-folder)"
    wine "$INSPECT" close "$MAP_LOGS_TITLE" >/dev/null 2>&1 || true
    wait_for 10 window_shown "$MAP_TITLE" && echo "  closed without a choice: the map carries on"
  else
    echo "  the log folder window did not open"
  fi
}
