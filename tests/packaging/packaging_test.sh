#!/usr/bin/env bash
# What a player downloads, tried the way a player uses it, each case in a fresh Wine prefix:
#   installed  silent install, the pack starts the overlays from the installed layout, silent
#              uninstall removes the program folder and keeps the player's state;
#   portable   the zip unpacked, the pack starts the overlays, every program writes its state
#              into its own folder and nothing into the roaming profile;
#   upgrade    an install over an older one keeps the player's settings.
# Needs the Windows tree built (the test command builds it first).
#   tests/packaging/packaging_test.sh [installed|portable|upgrade]...
set -uo pipefail
source "$(dirname "$0")/../../scripts/lib/common.sh"

CASES=("$@")
[ ${#CASES[@]} -gt 0 ] || CASES=(installed portable upgrade)
WORK="$WINDOWS_BUILD/packaging"
rm -rf "$WORK"; mkdir -p "$WORK"
OVERLAYS=("Vessik Buff Tracker.exe" "Vessik Party Buffs.exe" "Vessik Map.exe" "Vessik Hotkey Bar.exe")
IDS=(buff_tracker party_overlay map_overlay hotkey_overlay overlay_pack)

failures=0
fail() { echo "  FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "  ok: $*"; }
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
wait_for() {  # wait_for SECONDS COMMAND...
  local deadline=$(( $(date +%s) + $1 )); shift
  until "$@"; do [ "$(date +%s)" -lt "$deadline" ] || return 1; sleep 0.5; done
}
# A Wine process shows its Windows command line; the folder tells which copy runs.
running_from() {  # running_from WINDOWS-FOLDER PROGRAM
  pgrep -af -- "$2" | grep -iqF -- "$1"
}
all_overlays_run_from() {
  local p
  for p in "${OVERLAYS[@]}"; do running_from "$1" "$p" || return 1; done
}
# The icon group and the version resource, read the way Explorer reads them (icoutils).
has_icon_and_version() {  # has_icon_and_version PORTABLE-TOP
  local id exe want info
  for id in "${IDS[@]}"; do
    exe=$(ls "$1/$id"/*.exe) || return 1
    want=$(sed -n 's/^[A-Z_]*VERSION *= *"\([0-9.]*\)".*/\1/p' "$1/$id/version.txt" | head -1)
    wrestool -l "$exe" | grep -q 'type=group_icon' || { echo "    $exe: no icon"; return 1; }
    info=$(wrestool -x --raw -t16 "$exe" | iconv -f utf-16le -t utf-8 2>/dev/null | tr -c '[:print:]' '|' | tr -s '|')
    [[ "$info" == *"|FileVersion|$want|"* && "$info" == *"|ProductVersion|$want|"* ]] \
      || { echo "    $exe: version resource does not say $want"; return 1; }
  done
}
fresh_prefix() {  # fresh_prefix NAME: a prefix that never saw the pack
  rm -rf "$WINDOWS_BUILD/suites/$1"
  wine_suite_start "$1" private || { fail "wine prefix $1"; return 1; }
  trap wine_suite_stop EXIT
}
end_prefix() { wine_suite_stop; trap - EXIT; }
reg_value() {  # reg_value KEY NAME: the value's data, empty when absent
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VessikVazurodo'

say "== packaging: building the downloads"
mapfile -t built < <("$ROOT/scripts/package.sh" --no-build --out "$WORK/dist") || true
ZIP=${built[0]:-}; SETUP=${built[1]:-}
[ -f "$ZIP" ] && [ -f "$SETUP" ] || { echo "FAIL: scripts/package.sh made no zip and installer"; exit 1; }
VERSION=$(sed -n 's/^VERSION *= *"\([0-9.]*\)".*/\1/p' "$ROOT/data/overlay_pack/version.txt" | head -1)

case_installed() {
  echo "== packaging: installed"
  fresh_prefix pkg-installed || return
  local dir="$SUITE_LOCALAPPDATA/Programs/Vessik Vazurodo"
  local win_dir='Programs\Vessik Vazurodo'
  local state="$SUITE_APPDATA/Vessik Vazurodo"
  local lnk="$SUITE_APPDATA/Microsoft/Windows/Start Menu/Programs/Vessik Vazurodo.lnk"
  wine "$SETUP" /S >/dev/null 2>&1
  check "silent install exits 0" [ $? -eq 0 ]
  check "the five programs in the user's Programs folder" \
    bash -c 'for f in "Vessik Vazurodo" "Vessik Buff Tracker" "Vessik Party Buffs" "Vessik Map" "Vessik Hotkey Bar"; do [ -f "$0/$f.exe" ] || exit 1; done' "$dir"
  check "each program's data under _internal" \
    bash -c 'for id in "${@:1}"; do [ -d "$0/_internal/$id" ] || exit 1; done' "$dir" "${IDS[@]}"
  check "a Start-menu entry for the pack" [ -f "$lnk" ]
  check "an uninstaller registered for the current user" [ "$(reg_value "$UNINSTALL_KEY" DisplayVersion)" = "$VERSION" ]
  check "nothing written under the machine-wide hive" \
    bash -c '! wine reg query "HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VessikVazurodo" >/dev/null 2>&1'

  wine "$dir/Vessik Vazurodo.exe" >"$WORK/installed-pack.log" 2>&1 &
  check "the pack starts the four overlays from the installed folder" wait_for 60 all_overlays_run_from "$win_dir"
  check "the pack's state goes to the roaming profile" wait_for 20 test -f "$state/overlay_pack/settings.json"
  check "no state written into the program folder" bash -c '! find "$0" -name settings.json | grep -q .' "$dir"
  # The player's own settings, to see that the uninstaller keeps them.
  mkdir -p "$state/buff_tracker" && echo '{"player": "kept"}' >"$state/buff_tracker/marker.json"
  wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1
  wine "$dir/Uninstall.exe" /S >/dev/null 2>&1
  # The uninstaller copies itself out of the folder and returns at once; the copy finishes.
  check "silent uninstall removes the program folder" wait_for 60 bash -c '! [ -e "$0" ]' "$dir"
  check "the Start-menu entry is gone" bash -c '! [ -e "$0" ]' "$lnk"
  check "the uninstall entry is gone" [ -z "$(reg_value "$UNINSTALL_KEY" DisplayName)" ]
  check "the player's state folder is kept" [ -f "$state/buff_tracker/marker.json" ]
  end_prefix
}

case_portable() {
  echo "== packaging: portable"
  fresh_prefix pkg-portable || return
  local games="$WINEPREFIX/drive_c/Games"
  mkdir -p "$games"
  unzip -q "$ZIP" -d "$games"
  local top="$games/Vessik Vazurodo $VERSION"
  check "the zip holds one folder per program with its own program and data" \
    bash -c 'for id in "${@:1}"; do ls "$0/$id"/*.exe >/dev/null 2>&1 && [ -f "$0/$id/version.txt" ] || exit 1; done' "$top" "${IDS[@]}"
  check "every program carries its icon and the version of its own version file" has_icon_and_version "$top"
  wine "$top/overlay_pack/Vessik Vazurodo.exe" >"$WORK/portable-pack.log" 2>&1 &
  check "the pack starts the four overlays from their own folders" wait_for 60 all_overlays_run_from "Vessik Vazurodo $VERSION"
  check "the pack writes its settings into its own folder" wait_for 20 test -f "$top/overlay_pack/settings.json"
  check "every overlay writes its settings into its own folder" wait_for 30 \
    bash -c 'for id in buff_tracker party_overlay map_overlay hotkey_overlay; do [ -f "$0/$id/settings.json" ] || exit 1; done' "$top"
  check "nothing written to the roaming profile" bash -c '! [ -e "$0/Vessik Vazurodo" ]' "$SUITE_APPDATA"
  end_prefix
}

case_upgrade() {
  echo "== packaging: upgrade"
  local old_setup
  old_setup=$("$ROOT/scripts/package.sh" --no-build --version 1.0.0 --out "$WORK/old" | tail -1)
  [ -f "$old_setup" ] || { fail "an older installer to upgrade from"; return; }
  fresh_prefix pkg-upgrade || return
  local dir="$SUITE_LOCALAPPDATA/Programs/Vessik Vazurodo"
  local settings="$SUITE_APPDATA/Vessik Vazurodo/hotkey_overlay/settings.json"
  wine "$old_setup" /S >/dev/null 2>&1
  check "the older version installs" [ "$(reg_value "$UNINSTALL_KEY" DisplayVersion)" = "1.0.0" ]
  # Files in use cannot be replaced: with the pack running the installer stops, changing
  # nothing. (--no-start: the pack's own hold on its files is enough to show it.)
  wine "$dir/Vessik Vazurodo.exe" --no-start >/dev/null 2>&1 &
  wait_for 30 running_from 'Programs\Vessik Vazurodo' "Vessik Vazurodo.exe"
  sleep 2
  wine "$SETUP" /S >/dev/null 2>&1
  check "an install while the pack runs refuses" [ $? -ne 0 ]
  check "and leaves the older version in place" [ "$(reg_value "$UNINSTALL_KEY" DisplayVersion)" = "1.0.0" ]
  wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1
  # The player's settings as they stand when the upgrade starts (a running overlay rewrites
  # its own file, so they are put there only now).
  mkdir -p "$(dirname "$settings")"
  printf '{\n  "tile_size": 61\n}\n' >"$settings"
  cp "$settings" "$WORK/settings-before.json"
  wine "$SETUP" /S >/dev/null 2>&1
  check "the new version installs over it" [ "$(reg_value "$UNINSTALL_KEY" DisplayVersion)" = "$VERSION" ]
  check "the programs are still there" [ -f "$dir/Vessik Vazurodo.exe" ]
  check "the player's settings are kept byte for byte" cmp -s "$settings" "$WORK/settings-before.json"
  end_prefix
}

for c in "${CASES[@]}"; do "case_$c"; done
echo
if [ $failures -gt 0 ]; then echo "packaging: $failures check(s) failed"; exit 1; fi
echo "packaging: every check passed"
