#!/usr/bin/env bash
# Runs Vessik Vazurodo as installed (build/<tree>/pack) under Wine beside the stand-in client,
# with every overlay running, and samples every 30 s the CPU time and resident memory of the
# pack and the four overlays (read from /proc of their Wine processes). Prints one line per
# sample and, at the end, each process's and the total figures: CPU as % of one core over the
# window (start-up left out) and resident memory. Verdict: together under 2 % of one core and
# under 300 MB.
#   ./scripts/soak_pack.sh [SECONDS]     default 300
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
seconds=${1:-300}
SAMPLE_S=30
WARM_UP_S=20   # the overlays load their pictures and fonts first; that is not the steady cost

ensure_setup
cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" >/dev/null &&
  cmake --build "$WINDOWS_BUILD" -j "$JOBS" --target stage_pack stand_in_client wininspect >/dev/null ||
  { say "Windows build failed"; exit 1; }
OUT="$ROOT/build/soak_pack"
rm -rf "$OUT"; mkdir -p "$OUT"
wine_suite_start soak_pack private || exit 1
trap wine_suite_stop EXIT
rm -rf "$SUITE_APPDATA/Vessik Vazurodo"

# The game as the player has it: a character with a hotkeys dump, text logging on.
logs_win="$(winepath -w "$SUITE_LOCALAPPDATA")\\Vessik_BE\\Logs"
cat >"$OUT/scenario.json" <<'EOF'
{"client": {"width": 800, "height": 560, "screen_x": 40, "screen_y": 40},
 "character": "Corwen", "config": {"text_logging": true},
 "log": {"flush_period_s": 0, "lines": [{"message": "Welcome to Vessik."}]},
 "hotkey_dumps": [{"character": "Corwen", "bindings": [
   {"type": "ABILITY", "key": "F1", "payload": "Action: Fireball"},
   {"type": "ABILITY", "key": "F2", "payload": "Action: Magic Arrow"}]}]}
EOF
mkdir -p "$SUITE_APPDATA/Vessik Vazurodo/hotkey_overlay"
PY=/usr/bin/python3; [ -x "$PY" ] || PY=python3
"$PY" - "$SUITE_APPDATA/Vessik Vazurodo/hotkey_overlay/settings.json" "$logs_win" <<'PYEOF'
import json, sys
json.dump({"settings_version": 4, "log_dir": sys.argv[2], "character": "Corwen"}, open(sys.argv[1], "w"), indent=2)
PYEOF

wine "$WINDOWS_BUILD/bin/Vessik Client Stand-in.exe" "$(winepath -w "$OUT/scenario.json")" >"$OUT/client.log" 2>&1 &
wine "$WINDOWS_BUILD/bin/wininspect.exe" wait-window "Vessik Client" 30 >/dev/null 2>&1
wine "$WINDOWS_BUILD/pack/Vessik Vazurodo.exe" >"$OUT/pack.out" 2>"$OUT/pack.log" &
sleep 3
wine "$WINDOWS_BUILD/bin/wininspect.exe" foreground "Vessik Client" >/dev/null 2>&1

# The Linux process of each program: the Wine process whose command line names its .exe.
NAMES=("Vessik Vazurodo.exe" "Vessik Hotkey Bar.exe" "Vessik Party Buffs.exe" "Vessik Buff Tracker.exe" "Vessik Map.exe")
pid_of() {
  local p
  for p in $(pgrep -f -- "$1"); do
    # This suite's own (other suites may run the same programs), and the program's own
    # process, not a shell or the `wine` starter that named it.
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    case "$(tr '\0' '\n' <"/proc/$p/cmdline" 2>/dev/null | head -1)" in *"$1") ;; *) continue ;; esac
    echo "$p"; return 0
  done
  return 1
}
declare -A PIDS
for i in $(seq 1 60); do
  all=1
  for n in "${NAMES[@]}"; do
    p=$(pid_of "$n") && PIDS[$n]=$p || all=0
  done
  [ $all = 1 ] && break
  sleep 1
done
for n in "${NAMES[@]}"; do
  [ -n "${PIDS[$n]:-}" ] || { say "not running: $n (see $OUT/pack.log)"; exit 1; }
done
# The game in front, as the player has it: the overlays show (and work) over it.
wine "$WINDOWS_BUILD/bin/wininspect.exe" foreground "Vessik Client" >/dev/null 2>&1
for n in "${NAMES[@]}"; do echo "$n: process ${PIDS[$n]}"; done
sleep "$WARM_UP_S"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }   # user + system, clock ticks
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null; }
HZ=$(getconf CLK_TCK)
declare -A T0 PEAK
for n in "${NAMES[@]}"; do T0[$n]=$(ticks "${PIDS[$n]}"); PEAK[$n]=0; done
# The suite's wineserver does part of every program's window and timer work; shown beside
# the figures (it also serves the stand-in client), not counted in them.
server=""
for p in $(pgrep -f "wineserver"); do
  tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && server=$p
done
server_t0=$( [ -n "$server" ] && ticks "$server" || echo 0)
start=$(date +%s.%N)
peak_total=0
while :; do
  sleep "$SAMPLE_S"
  now=$(date +%s.%N)
  total=0; line=""
  for n in "${NAMES[@]}"; do
    kb=$(rss_kb "${PIDS[$n]}") || true
    [ -n "$kb" ] || { say "$n ended during the soak (see $OUT/pack.log)"; exit 1; }
    total=$((total + kb))
    [ "$kb" -gt "${PEAK[$n]}" ] && PEAK[$n]=$kb
    line+="${n%.exe} $((kb / 1024)) MB; "
  done
  [ "$total" -gt "$peak_total" ] && peak_total=$total
  elapsed=$("$PY" -c "print(f'{$now - $start:.0f}')")
  echo "$elapsed s  resident together $((total / 1024)) MB  ($line)"
  "$PY" -c "import sys; sys.exit(0 if $now - $start >= $seconds else 1)" && break
done
end=$(date +%s.%N)

args=()
for n in "${NAMES[@]}"; do args+=("$n" "$(( $(ticks "${PIDS[$n]}") - T0[$n] ))" "${PEAK[$n]}"); done
server_ticks=$( [ -n "$server" ] && echo $(( $(ticks "$server") - server_t0 )) || echo -1)
"$PY" - "$HZ" "$start" "$end" "$peak_total" "$server_ticks" "${args[@]}" <<'PYEOF'
import sys
server_ticks = int(sys.argv[5])
hz, start, end, peak_total = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
rest = sys.argv[6:]
window = end - start
total_cpu = 0.0
for i in range(0, len(rest), 3):
    name, ticks, peak = rest[i], int(rest[i + 1]), int(rest[i + 2])
    cpu = ticks / hz / window * 100
    total_cpu += cpu
    print(f"  {name:26s} CPU {cpu:5.2f} % of one core   resident peak {peak / 1024:6.1f} MB")
if server_ticks >= 0:
    print(f"  (wineserver, shared with the stand-in client: CPU {server_ticks / hz / window * 100:.2f} % of one core)")
ok = total_cpu < 2.0 and peak_total < 300 * 1024
print(f"together over {window:.0f} s: CPU {total_cpu:.2f} % of one core (bound 2 %), "
      f"resident peak {peak_total / 1024:.1f} MB (bound 300 MB): " + ("within the bounds" if ok else "FAILS the bound"))
sys.exit(0 if ok else 1)
PYEOF
