# Shared by the scripts: paths, the two build trees, and the Wine/Xvfb sandbox of a suite.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
NATIVE_BUILD=${VESSIK_NATIVE_BUILD:-$ROOT/build/native}
WINDOWS_BUILD=${VESSIK_WINDOWS_BUILD:-$ROOT/build/windows}
JOBS=${VESSIK_JOBS:-$(nproc)}

say() { printf '%s\n' "$*" >&2; }

ensure_setup() {
  local need=0
  for tool in cmake ninja g++ x86_64-w64-mingw32-g++-posix wine Xvfb unzip zip makensis wrestool pgrep; do
    command -v "$tool" >/dev/null 2>&1 || need=1
  done
  for f in /usr/include/nlohmann/json.hpp /usr/include/stb/stb_image.h /usr/include/fmt/format.h \
           /usr/src/googletest/CMakeLists.txt /usr/x86_64-w64-mingw32/lib/libz.a \
           /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf; do
    [ -e "$f" ] || need=1
  done
  if [ $need -eq 1 ]; then
    say "setup: something is missing; running scripts/setup.sh"
    "$ROOT/scripts/setup.sh" >&2
  fi
}

build_native() {
  cmake -S "$ROOT" -B "$NATIVE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$NATIVE_BUILD" -j "$JOBS"
}

build_windows() {
  cmake -S "$ROOT" -B "$WINDOWS_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw64.cmake" >/dev/null
  cmake --build "$WINDOWS_BUILD" -j "$JOBS"
}

# ---- Wine suite sandbox --------------------------------------------------------------
# wine_suite_start NAME: a private WINEPREFIX (which holds the suite's own APPDATA and
# LOCALAPPDATA), a private Xvfb display and a persistent wineserver. Only the processes
# started here are stopped by wine_suite_stop, by their id.
SUITE_XVFB_PID=""
SUITE_OWNS_DISPLAY=0

free_display_number() {
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      echo "$n"; return 0
    fi
  done
  return 1
}

wine_suite_start() {
  local name=$1 want_display=${2:-private}
  SUITE_DIR="$WINDOWS_BUILD/suites/$name"
  mkdir -p "$SUITE_DIR"
  export WINEPREFIX="$SUITE_DIR/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
  export WINEARCH=win64

  if [ "$want_display" = "private" ] || [ -z "${DISPLAY:-}" ]; then
    local n
    n=$(free_display_number) || { say "no free X display number"; return 1; }
    Xvfb ":$n" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
    SUITE_XVFB_PID=$!
    SUITE_OWNS_DISPLAY=1
    export DISPLAY=":$n"
    # Wait until the server accepts connections (its lock file appears once it listens).
    local i
    for i in $(seq 1 100); do
      [ -e "/tmp/.X$n-lock" ] && break
      kill -0 "$SUITE_XVFB_PID" 2>/dev/null || { say "Xvfb on :$n did not start"; return 1; }
      sleep 0.1
    done
  fi

  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "wine: creating the prefix for suite '$name' (once)"
    wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -p >/dev/null 2>&1 || true
  # Unmanaged X11 windows: without a window manager, Wine otherwise waits ~2 s on every hide.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  wine_profile_folders_under "$SUITE_PROFILE_NAME" || return 1
  wineboot -u >/dev/null 2>&1 || true   # settles the prefix (and APPDATA, LOCALAPPDATA) first

  # Where this suite's profile folders are, as a Windows program sees them.
  SUITE_PROFILE="$WINEPREFIX/drive_c/users/$SUITE_PROFILE_NAME"
  SUITE_APPDATA="$SUITE_PROFILE/AppData/Roaming"
  SUITE_LOCALAPPDATA="$SUITE_PROFILE/AppData/Local"
  export SUITE_DIR SUITE_PROFILE SUITE_APPDATA SUITE_LOCALAPPDATA
}

# Many players' Windows user names hold letters outside ASCII, and so do their profile
# folders, where the game keeps its logs and the pack its state. Every suite runs in such a
# profile: the shell folders (APPDATA, LOCALAPPDATA, the Start menu...) and TEMP point under
# C:\users\<name>. Wine takes the folder names from the registry and, at the next
# wineboot -u, sets APPDATA and LOCALAPPDATA from them.
SUITE_PROFILE_NAME=${VESSIK_PROFILE_NAME:-Zoë Łukasz 山田}

wine_profile_folders_under() {  # wine_profile_folders_under NAME
  local profile_win='C:\\users\\'"$1" unix="$WINEPREFIX/drive_c/users/$1"
  mkdir -p "$unix/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/StartUp" "$unix/AppData/Local" \
           "$unix/Desktop" "$unix/Temp" || return 1
  local reg="$SUITE_DIR/profile.reg" key value sub
  {
    printf 'Windows Registry Editor Version 5.00\r\n'
    for key in 'User Shell Folders' 'Shell Folders'; do
      printf '\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\%s]\r\n' "$key"
      for value in 'AppData=AppData\\Roaming' 'Local AppData=AppData\\Local' 'Desktop=Desktop' \
                   'Start Menu=AppData\\Roaming\\Microsoft\\Windows\\Start Menu' \
                   'Programs=AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs' \
                   'StartUp=AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp'; do
        sub=${value#*=}
        printf '"%s"="%s\\\\%s"\r\n' "${value%%=*}" "$profile_win" "$sub"
      done
    done
    printf '\r\n[HKEY_CURRENT_USER\\Environment]\r\n'
    printf '"%s"="%s\\\\Temp"\r\n' TEMP "$profile_win" TMP "$profile_win"
  } | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg" || return 1
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1 || { say "wine: could not set the profile folders"; return 1; }
}

wine_suite_stop() {
  # wineserver -k ends only the processes of this suite's prefix.
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  if [ "$SUITE_OWNS_DISPLAY" = 1 ] && [ -n "$SUITE_XVFB_PID" ]; then
    kill "$SUITE_XVFB_PID" 2>/dev/null || true
    wait "$SUITE_XVFB_PID" 2>/dev/null || true
  fi
  SUITE_XVFB_PID=""
  SUITE_OWNS_DISPLAY=0
}
