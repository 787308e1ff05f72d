#!/usr/bin/env bash
# Runs Vessik Party Buffs under Wine beside the stand-in client for a while, the party
# changing every few seconds (members joining and leaving, going offline, tags coming and
# going), and samples the program's resident memory. Prints one line per sample and the
# verdict: under 60 MB and not growing (the last third's peak no higher than the first
# third's by more than 2 MB).
#   ./scripts/soak_party.sh [SECONDS]     default 600
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"
seconds=${1:-600}

ensure_setup
build_windows >/dev/null || { say "Windows build failed"; exit 1; }
OUT="$ROOT/build/soak"
rm -rf "$OUT"; mkdir -p "$OUT"
wine_suite_start soak private || exit 1
trap wine_suite_stop EXIT
rm -rf "$SUITE_APPDATA/Vessik Vazurodo/party_overlay"

PY=/usr/bin/python3; [ -x "$PY" ] || PY=python3
scene() {  # scene STEP: the party at that step, written whole
  "$PY" - "$OUT/scenario.json" "$1" <<'PYEOF'
import json, os, sys
path, step = sys.argv[1], int(sys.argv[2])
names = ["Corwen", "Ilsabet", "Thorn Aldric", "Mirela", "Bran", "Quillon", "Aster", "Dunmore"]
tags = [["RA", "MR", "INT++"], ["DEX+"], ["STR++", "RA"], [], ["MR"], ["RA", "DEX++"], ["INT+"], ["MR", "RA"]]
count = 4 + step % 5
members = [{"name": names[i], "online": (i + step) % 6 != 0, "tags": tags[(i + step) % len(tags)]} for i in range(count)]
s = {"ui_scale": 1.4, "client": {"width": 800, "height": 560, "screen_x": 20, "screen_y": 20},
     "party": {"position": [300, 40], "width": 180, "members": members}}
json.dump(s, open(path + ".tmp", "w"), indent=2)
os.replace(path + ".tmp", path)
PYEOF
}
scene 0
wine "$WINDOWS_BUILD/bin/Vessik Client Stand-in.exe" "$(winepath -w "$OUT/scenario.json")" >"$OUT/client.log" 2>&1 &
wine "$WINDOWS_BUILD/bin/wininspect.exe" wait-window "Vessik Client" 30 >/dev/null 2>&1
wine "$WINDOWS_BUILD/pack/Vessik Party Buffs.exe" >"$OUT/party.log" 2>&1 &
sleep 5
wine "$WINDOWS_BUILD/bin/wininspect.exe" foreground "Vessik Client" >/dev/null 2>&1

pid=$(pgrep -f 'Vessik Party Buffs.exe' | head -1)
[ -n "$pid" ] || { say "the program did not start (see $OUT/party.log)"; exit 1; }
samples=()
start=$(date +%s); step=0
while [ $(( $(date +%s) - start )) -lt "$seconds" ]; do
  step=$((step + 1)); scene "$step"
  sleep 5
  kb=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null) || { say "the program ended"; exit 1; }
  samples+=("$kb")
  echo "$(( $(date +%s) - start )) s  step $step  resident $(( kb / 1024 )) MB"
done
"$PY" - "${samples[@]}" <<'PYEOF'
import sys
kb = [int(v) for v in sys.argv[1:]]
third = max(1, len(kb) // 3)
first, last = max(kb[:third]), max(kb[-third:])
peak = max(kb)
ok = peak < 60 * 1024 and last <= first + 2048
print(f"peak {peak / 1024:.1f} MB; first third's peak {first / 1024:.1f} MB, last third's {last / 1024:.1f} MB: "
      + ("under 60 MB and not growing" if ok else "FAILS the bound"))
sys.exit(0 if ok else 1)
PYEOF
