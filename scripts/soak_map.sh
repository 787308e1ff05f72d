#!/usr/bin/env bash
# Runs Vessik Map under Wine beside the stand-in client for a while, panning it with left
# drags and zooming it with the wheel every few seconds (input posted to the map window, as
# wininspect's drag and wheel do), and samples the program's resident memory every 30 s.
# Prints one line per sample and the verdict: under 200 MB and not growing (the last
# third's peak no higher than the first third's by more than 4 MB). Then leaves the map
# alone and checks that a steady map composes no frame: its CPU time over 30 s.
#   ./scripts/soak_map.sh [SECONDS]     default 600
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
seconds=${1:-600}

ensure_setup
# Only what the soak runs: the installed layout (which builds the programs), the client and
# the inspection tool.
cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" >/dev/null &&
  cmake --build "$WINDOWS_BUILD" -j "$JOBS" --target stage_pack stand_in_client wininspect >"$WINDOWS_BUILD/soak-map-build.log" 2>&1 ||
  say "the Windows build failed (see $WINDOWS_BUILD/soak-map-build.log); soaking the programs built before"
for f in "pack/Vessik Map.exe" "bin/Vessik Client Stand-in.exe" bin/wininspect.exe; do
  [ -f "$WINDOWS_BUILD/$f" ] || { say "missing $WINDOWS_BUILD/$f"; exit 1; }
done
OUT="$WINDOWS_BUILD/soak-map"
rm -rf "$OUT"; mkdir -p "$OUT"
wine_suite_start soak-map private || exit 1
trap wine_suite_stop EXIT
STATE="$SUITE_APPDATA/Vessik Vazurodo/map_overlay"
rm -rf "$STATE"; mkdir -p "$STATE"
# The shortest poll, so the reader's work is part of what is measured.
echo '{"poll_interval_s": 1.0}' >"$STATE/settings.json"

PY=/usr/bin/python3; [ -x "$PY" ] || PY=python3
INSPECT="$WINDOWS_BUILD/bin/wininspect.exe"
TITLE=VessikMapOverlay
cp "$ROOT/tools/stand_in_client/scenarios/default.json" "$OUT/scenario.json"
wine "$WINDOWS_BUILD/bin/Vessik Client Stand-in.exe" "$(winepath -w "$OUT/scenario.json")" >"$OUT/client.log" 2>&1 &
wine "$INSPECT" wait-window "Vessik Client" 30 >/dev/null 2>&1
wine "$WINDOWS_BUILD/pack/Vessik Map.exe" >"$OUT/map.log" 2>&1 &
wine "$INSPECT" wait-window "$TITLE" 30 >/dev/null 2>&1
wine "$INSPECT" foreground "Vessik Client" >/dev/null 2>&1
sleep 3

# The Windows process as Linux sees it: its command line names the program, and its
# environment this suite's prefix (other suites may run a map of their own).
pid=""
for p in $(pgrep -f 'Vessik Map.exe'); do
  if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then pid=$p; break; fi
done
[ -n "$pid" ] || { say "the program did not start (see $OUT/map.log)"; exit 1; }
resident_kb() { awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null; }

# One step of a player looking around: zoom in or out a notch, drag the map a little way.
# The sequence wanders and comes back, so the view never stays pinned to an edge.
moves=("wheel 1" "drag 120 40" "wheel 1" "drag -60 90" "wheel -1" "drag -90 -70" "wheel 2" "drag 40 -60"
       "wheel -2" "drag 150 0" "wheel -1" "drag -160 0")
samples=()
start=$(date +%s); step=0; next_sample=0
while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do
  move=${moves[$(( step % ${#moves[@]} ))]}
  # shellcheck disable=SC2086
  wine "$INSPECT" ${move%% *} "$TITLE" ${move#* } >/dev/null 2>&1 || { say "the map window went away"; exit 1; }
  step=$((step + 1))
  sleep 1
  elapsed=$(( $(date +%s) - start ))
  if [ "$elapsed" -ge "$next_sample" ]; then
    kb=$(resident_kb) || true
    [ -n "$kb" ] || { say "the program ended (see $OUT/map.log)"; exit 1; }
    samples+=("$kb")
    echo "$elapsed s  step $step  resident $(( kb / 1024 )) MB"
    next_sample=$(( next_sample + 30 ))
  fi
done
kb=$(resident_kb); [ -n "$kb" ] && samples+=("$kb") && echo "$(( $(date +%s) - start )) s  end  resident $(( kb / 1024 )) MB"

# Steady: no input, no new reading. The ticks still run four times a second, but a map whose
# render key did not change composes nothing, so the process stays nearly idle.
sleep 5
ticks_before=$(cpu_ticks); sleep 30; ticks_after=$(cpu_ticks)
hz=$(getconf CLK_TCK)
steady_ms=$(( (ticks_after - ticks_before) * 1000 / hz ))
echo "steady map: $steady_ms ms of CPU over 30 s ($(( steady_ms / 300 )).$(( steady_ms / 30 % 10 )) %)"

"$PY" - "$steady_ms" "${samples[@]}" <<'PYEOF'
import sys
steady_ms = int(sys.argv[1])
kb = [int(v) for v in sys.argv[2:]]
third = max(1, len(kb) // 3)
first, last = max(kb[:third]), max(kb[-third:])
peak = max(kb)
memory_ok = peak < 200 * 1024 and last <= first + 4096
# A redraw of the map costs tens of milliseconds; four a second would be over 3 s in 30 s.
steady_ok = steady_ms < 1500
print(f"peak {peak / 1024:.1f} MB; first third's peak {first / 1024:.1f} MB, last third's {last / 1024:.1f} MB: "
      + ("under 200 MB and not growing" if memory_ok else "FAILS the bound"))
print("steady map: " + ("idle, no redraws" if steady_ok else "BUSY — it keeps redrawing"))
sys.exit(0 if memory_ok and steady_ok else 1)
PYEOF
