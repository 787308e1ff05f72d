# The Hotkey Bar's part of the demo, sourced by scripts/demo.sh: the pack points the bar at
# the stand-in client's log folder and character and turns the cast tracker on (through the
# settings file, as its settings window does), the grid shows the client's hotkeys dump and
# the cast panel its day log; then the client appends incantations and fizzles to today's
# log and the panel counts them. Uses demo.sh's helpers and variables: wait_for,
# window_shown, window_shot, $INSPECT, $OUT, $BIN, $CLIENT, $SUITE_APPDATA, $PY.
# shellcheck shell=bash

HOTKEY_STATE="$SUITE_APPDATA/Vessik Vazurodo/hotkey_overlay"
HOTKEY_GRID_TITLE=VessikHotkeyOverlay
HOTKEY_PANEL_TITLE=VessikHotkeyOverlayCasts

# The bar's settings as the pack edits them: the file as it is, a few keys changed, written whole.
hotkey_settings() { edit_json "$HOTKEY_STATE/settings.json" "$1"; }  # hotkey_settings PYTHON-STATEMENTS on the dict s

# The client's scenario with day-log lines added (flushed at once), as the game writes them.
hotkey_say() {  # hotkey_say MESSAGE...
  "$PY" - "$OUT/scenario.json" "$@" <<'EOF'
import json, os, sys
path = sys.argv[1]
s = json.load(open(path))
s.setdefault("log", {}).setdefault("lines", []).extend({"message": m} for m in sys.argv[2:])
s["log"]["flush_period_s"] = 0
json.dump(s, open(path + ".tmp", "w"), indent=2)
os.replace(path + ".tmp", path)
EOF
}

# The window's width x height, from wininspect's list.
hotkey_window_size() {  # hotkey_window_size TITLE
  wine "$INSPECT" list 2>/dev/null | "$PY" -c '
import json, sys
for w in map(json.loads, filter(str.strip, sys.stdin)):
    if w["title"] == sys.argv[1] and w["visible"]:
        l, t, r, b = w["rect"]; print(f"{r - l} x {b - t}"); break' "$1"
}

hotkey_panel_grew() {  # hotkey_panel_grew HEIGHT-BEFORE
  local size; size=$(hotkey_window_size "$HOTKEY_PANEL_TITLE")
  [ -n "$size" ] && [ "${size##* x }" -gt "$1" ]
}

walk_hotkey() {
  echo "Hotkey Bar:"
  [ -f "$INSPECT" ] && [ -f "$BIN/Vessik Hotkey Bar.exe" ] && [ -f "$CLIENT" ] || { echo "  (needs the stand-in client, the bar and wininspect)"; return; }
  local logs character
  logs=$(winepath -w "$SUITE_LOCALAPPDATA/Vessik_BE/Logs" 2>/dev/null)
  character=$("$PY" -c 'import json,sys; print(json.load(open(sys.argv[1])).get("character", "Corwen"))' "$OUT/scenario.json")
  hotkey_settings "s['log_dir'] = r'''$logs'''; s['character'] = '$character'; s['poll_interval_s'] = 0.25
s.setdefault('characters', {}).setdefault('$character', {})['cast_tracker_enabled'] = True"
  echo "  the pack chose the log folder ($logs) and $character, and turned the cast tracker on"
  wine "$INSPECT" foreground "Vessik Client" >/dev/null 2>&1 || true
  if wait_for 30 window_shown "$HOTKEY_GRID_TITLE" && wait_for 30 window_shown "$HOTKEY_PANEL_TITLE"; then
    echo "  the bar is up at the bottom-right ($(hotkey_window_size "$HOTKEY_GRID_TITLE"), the client's dump)" \
         "and the cast panel at the top-left ($(hotkey_window_size "$HOTKEY_PANEL_TITLE"))"
  else
    echo "  the bar or the cast panel did not appear (see $OUT/logs/Vessik Hotkey Bar.log)"; return
  fi
  sleep 1
  window_shot hotkey-bar "$HOTKEY_GRID_TITLE"
  window_shot hotkey-casts "$HOTKEY_PANEL_TITLE"
  echo "  screenshots hotkey-bar and hotkey-casts: the tiles, and the session so far"

  local before; before=$(hotkey_window_size "$HOTKEY_PANEL_TITLE"); before=${before##* x }
  hotkey_say "(${character}): * flas bur des *" "(${character}): * flas bur des *" "The spell fizzles." \
             "(${character}): * pur clar *" "(${character}): * bol flas *"
  if wait_for 20 hotkey_panel_grew "$before"; then
    sleep 1
    window_shot hotkey-casts-more "$HOTKEY_PANEL_TITLE"
    echo "  the client logged two Fireballs (one fizzled), a Greater Heal and a Lightning Bolt:" \
         "the panel counts them ($(hotkey_window_size "$HOTKEY_PANEL_TITLE"); screenshot hotkey-casts-more)"
  else
    echo "  the panel did not count the new lines (see $OUT/logs/Vessik Hotkey Bar.log)"
  fi

  hotkey_settings "s['overlay_unlocked'] = True"
  sleep 1.5
  window_shot hotkey-bar-unlocked "$HOTKEY_GRID_TITLE"
  window_shot hotkey-casts-unlocked "$HOTKEY_PANEL_TITLE"
  echo "  unlocked through the settings: the grid shows its border and grip, the panel its backing" \
       "(screenshots hotkey-bar-unlocked, hotkey-casts-unlocked)"
  hotkey_settings "s['overlay_unlocked'] = False"
}
