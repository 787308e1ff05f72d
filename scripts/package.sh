#!/usr/bin/env bash
# Builds what players download, from the Windows build: the portable zip (one folder per
# program side by side, each holding its own data) and the per-user installer (NSIS).
#   ./scripts/package.sh [--version X.Y.Z] [--out DIR] [--no-build]
# Prints the two files' paths. --no-build takes the staged pack as the last build left it. --version only names an older or newer package for the
# upgrade test; the programs keep the version they were built with.
set -uo pipefail
source "$(dirname "$0")/lib/common.sh"

version=""
out=""
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --version) version=${2:?}; shift 2 ;;
    --out) out=${2:?}; shift 2 ;;
    --no-build) build=0; shift ;;
    *) say "usage: $0 [--version X.Y.Z] [--out DIR] [--no-build]"; exit 2 ;;
  esac
done

ensure_setup
if [ $build = 1 ]; then
  say "== building the Windows tree ($WINDOWS_BUILD)"
  build_windows >&2 || { say "Windows build failed"; exit 1; }
fi

STAGE="$WINDOWS_BUILD/pack"
[ -n "$version" ] || version=$(sed -n 's/^VERSION *= *"\([0-9.]*\)".*/\1/p' "$ROOT/data/overlay_pack/version.txt" | head -1)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { say "no usable pack version ('$version')"; exit 1; }
[ -n "$out" ] || out="$WINDOWS_BUILD/dist"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Folder id -> its program, as the pack's table names them.
declare -A PROGRAM=(
  [overlay_pack]="Vessik Vazurodo.exe"
  [buff_tracker]="Vessik Buff Tracker.exe"
  [party_overlay]="Vessik Party Buffs.exe"
  [map_overlay]="Vessik Map.exe"
  [hotkey_overlay]="Vessik Hotkey Bar.exe"
)
for id in "${!PROGRAM[@]}"; do
  [ -f "$STAGE/${PROGRAM[$id]}" ] && [ -d "$STAGE/_internal/$id" ] || { say "the staged pack lacks $id ($STAGE)"; exit 1; }
done

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
# Players get the programs without their symbol tables (about 40 % of each file); the build
# keeps its own copies whole for debugging.
cp -r "$STAGE" "$tree/installed"
STAGE="$tree/installed"
for id in "${!PROGRAM[@]}"; do
  x86_64-w64-mingw32-strip -s "$STAGE/${PROGRAM[$id]}" || { say "strip failed on ${PROGRAM[$id]}"; exit 1; }
done

# ---- the portable zip: <top>/<folder id>/<program and its data>
name="Vessik Vazurodo $version"
zip_path="$out/Vessik-Vazurodo-$version-portable.zip"
mkdir -p "$tree/portable"
top="$tree/portable/$name"
mkdir -p "$top"
for id in "${!PROGRAM[@]}"; do
  cp -r "$STAGE/_internal/$id" "$top/$id"
  cp "$STAGE/${PROGRAM[$id]}" "$top/$id/"
done
# Windows wants CR LF in a text file a player opens with Notepad.
sed 's/$/\r/' >"$top/Start here.txt" <<TXT
Vessik Vazurodo $version (portable)

Start the pack with overlay_pack\\Vessik Vazurodo.exe. It starts the four overlays and puts
its icon in the taskbar's notification area; right-click it for Settings and Quit.

This folder keeps everything: each program reads its files from its own folder and writes
its settings there too. Move or copy the whole folder to keep your settings; delete it to
remove the pack.
TXT
rm -f "$zip_path"
(cd "$tree/portable" && find "$name" -print | LC_ALL=C sort | zip -q -X -9 "$zip_path" -@) || { say "zip failed"; exit 1; }

# ---- the installer
setup_path="$out/Vessik-Vazurodo-$version-setup.exe"
rm -f "$setup_path"
makensis -V2 -DVERSION="$version" -DSTAGE="$STAGE" -DOUTFILE="$setup_path" "$ROOT/packaging/installer.nsi" >&2 \
  || { say "makensis failed"; exit 1; }

echo "$zip_path"
echo "$setup_path"
say "portable zip: $zip_path ($(du -k "$zip_path" | cut -f1) KiB)"
say "installer:    $setup_path ($(du -k "$setup_path" | cut -f1) KiB)"
